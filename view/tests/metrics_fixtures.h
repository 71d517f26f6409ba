// Small reports for the export and push tests.
#pragma once

#include <string>

namespace orvex_view {

// A report of one controller's sampler file, from the given rows.
inline std::string report_of(const std::string& host, const std::string& controller, const std::string& file,
                      const std::string& begin, const std::string& rows, const std::string& stop) {
  return "*------------- Orvex v7.33_p1 -------------*\n"
         "SOURCE_HOST_NAME,    " + host + "\n"
         "SAMPLE_INTERVAL,    1\n"
         "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= " + controller + "\n"
         "=-=-=-=-=-= PERF " + controller + " POSTSTATS =-=-=-=-=-= type ...\\" + controller + "\\" + file + "\n"
         "Begin: " + begin + " \n" + rows +
         "Begin: " + stop + " \n"
         "=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\n"
         "=-=-= Orvex Execution Statistics -=-=-=-=\n  Total Running Time: 3 seconds\n";
}

}  // namespace orvex_view
