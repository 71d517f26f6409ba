// HTTP through WinHTTP: orvex-view.exe. Every Windows has winhttp.dll.
#define NOMINMAX
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "http_client.h"

namespace orvex_view {
namespace {

// Closes a WinHTTP handle on every way out.
struct Handle {
  HINTERNET h = nullptr;
  Handle() = default;
  explicit Handle(HINTERNET handle) : h(handle) {}
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
  // A copy would close the same handle twice.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// Converts in two passes: the first call only measures, the second fills. The two bytes of a UTF-8
// "é" give n = 1. Empty text returns early because MultiByteToWideChar treats a zero length as an
// error.
std::wstring wide(const std::string& s) {
  if (s.empty()) return L"";
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

// "WinHttpSendRequest: <system text> (12029)".
std::string failure(const char* call) {
  // Read before anything else, since later system calls may overwrite the thread's last error.
  const DWORD code = GetLastError();
  char text[512] = "";
  // WinHTTP's messages live in its own DLL, so that module is searched before the system table.
  // Inserts are ignored because no arguments are passed to fill them.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleA("winhttp.dll"), code, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) text[--n] = '\0';
  std::string out = std::string(call) + ": ";
  // Where the system has no text for it (Wine has none of WinHTTP's).
  const char* known = code == ERROR_WINHTTP_CANNOT_CONNECT         ? "cannot connect to the server"
                      : code == ERROR_WINHTTP_TIMEOUT              ? "the request timed out"
                      : code == ERROR_WINHTTP_NAME_NOT_RESOLVED    ? "the server's name was not found"
                      : code == ERROR_WINHTTP_CONNECTION_ERROR     ? "the connection was reset"
                      : code == ERROR_WINHTTP_INVALID_SERVER_RESPONSE ? "the server's answer is no HTTP"
                      : code == ERROR_WINHTTP_SECURE_FAILURE       ? "the TLS connection failed"
                                                                   : "error";
  // A zero n means no text was found, or nothing was left after trimming line ends and blanks; the
  // fixed wording then stands in, with the code still appended.
  out += n > 0 ? text : known;
  return out + " (" + std::to_string(code) + ")";
}

}  // namespace

struct HttpClient::State {
  Handle session;
};

HttpClient::HttpClient() : state_(new State) {
  // A null session is not reported here; each post checks for it first.
  state_->session.h = WinHttpOpen(L"orvex-view", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
}

// Defined here because unique_ptr needs the complete State to delete it; its Handle then closes
// the session.
HttpClient::~HttpClient() = default;

HttpAnswer HttpClient::post(const HttpPost& r) {
  HttpAnswer a;
  if (!state_->session.h) {
    a.error = failure("WinHttpOpen");
    return a;
  }
  const std::wstring url = wide(r.url);
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks WinHttpCrackUrl to point into the url string instead
  // of copying. The parts are therefore not null-terminated, and url must outlive them.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    a.error = failure("WinHttpCrackUrl");
    return a;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  const int ms = static_cast<int>(r.timeout_seconds * 1000);
  // The order is resolve, connect, send, receive, so 60 seconds gives 60000, 10000, 60000 and
  // 60000 ms. Each limit covers its own phase, not the whole call. They are set before connecting
  // because new handles inherit them from the session.
  WinHttpSetTimeouts(state_->session.h, ms, std::min(ms, 10000), ms, ms);
  Handle connection(WinHttpConnect(state_->session.h, host.c_str(), parts.nPort, 0));
  if (!connection.h) {
    a.error = failure("WinHttpConnect");
    return a;
  }
  // The scheme alone decides on TLS; the port, given or default, comes from the cracked URL.
  const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  // Declared after the connection, so it is closed before it.
  Handle request(WinHttpOpenRequest(connection.h, L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                    WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!request.h) {
    a.error = failure("WinHttpOpenRequest");
    return a;
  }
  std::wstring headers = L"Content-Type: " + wide(r.content_type) + L"\r\n";
  if (!r.authorization.empty()) headers += L"Authorization: " + wide(r.authorization) + L"\r\n";
  // The body goes out with the headers, and the total length equals its size, so no separate write
  // calls follow. The cast only satisfies a non-const parameter.
  if (!WinHttpSendRequest(request.h, headers.c_str(), static_cast<DWORD>(headers.size()),
                          const_cast<char*>(r.body.data()), static_cast<DWORD>(r.body.size()),
                          static_cast<DWORD>(r.body.size()), 0)) {
    a.error = failure("WinHttpSendRequest");
    return a;
  }
  // Waits for the reply's headers; the status cannot be queried before this succeeds.
  if (!WinHttpReceiveResponse(request.h, nullptr)) {
    a.error = failure("WinHttpReceiveResponse");
    return a;
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  // The number flag yields the status as a DWORD instead of text.
  if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    a.error = failure("WinHttpQueryHeaders");
    return a;
  }
  // Set once the status is known: a read that fails in the loop below just ends it, leaving a
  // reached answer with the body so far.
  a.reached = true;
  a.status = static_cast<long>(status);
  // The answer is read to its end so that the connection can be kept.
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request.h, &available) || available == 0) break;
    std::vector<char> chunk(available);
    DWORD got = 0;
    if (!WinHttpReadData(request.h, chunk.data(), available, &got) || got == 0) break;
    // Bytes beyond kAnswerKept are read but dropped: with 4000 kept and 1000 got, 96 are added.
    if (a.body.size() < kAnswerKept) a.body.append(chunk.data(), std::min<std::size_t>(got, kAnswerKept - a.body.size()));
  }
  return a;
}

}  // namespace orvex_view
