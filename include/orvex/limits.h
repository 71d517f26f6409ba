// Every documented size limit of the run, named once.
#pragma once

#include <cstddef>

namespace orvex::limits {

constexpr std::size_t kText = 1023;             // settings, paths, command lines
constexpr std::size_t kControllerName = 255;
constexpr std::size_t kControllers = 100;
constexpr std::size_t kProfileDomains = 100;
constexpr std::size_t kExclusions = 1024;
constexpr std::size_t kExclusionItem = 255;
constexpr std::size_t kMaskPattern = 127;
constexpr std::size_t kForcedOs = 99;
constexpr std::size_t kSshCredential = 127;
constexpr std::size_t kSktracePoints = 127;
constexpr std::size_t kSktraceBufferSize = 7;
constexpr std::size_t kCommandLine = 1023;
constexpr std::size_t kCommandTemplate = 255;
constexpr std::size_t kLongCommands = 1024;
constexpr std::size_t kLongCommandTarget = 255;
constexpr std::size_t kTanvels = 100;
constexpr std::size_t kTanvelName = 1023;
constexpr std::size_t kInterfaces = 100;
constexpr std::size_t kInterfaceName = 255;
constexpr std::size_t kSafeVolumes = 256;
constexpr std::size_t kVolumeName = 255;
constexpr std::size_t kStatsInstanceTracked = 31;  // characters of a name noted
constexpr std::size_t kTanvelTemplates = 1024;
constexpr std::size_t kTanvelTag = 255;          // "controller:[TL]:tanvel"
constexpr std::size_t kCaptureLine = 4095;      // callers read captures in 4096-byte pieces
constexpr std::size_t kReleaseLabel = 255;
constexpr std::size_t kProcessIds = 1024;       // one listing of the host's processes
constexpr std::size_t kModuleBaseName = 1023;

}  // namespace orvex::limits
