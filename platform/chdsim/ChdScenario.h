#pragma once
// The scenario that drives the simulated network scanner streamer: the file "chdsim.ini" in the
// executable's folder (platform::ExecutableDir). A missing or unreadable file is an empty scenario: the
// search finds no scanner and every connect fails.
//
//   [Scanner]
//   FoundOn=1            search attempt (1-based, counted since ChdSim_Reset) from which Scan_GetDeviceInfo
//                        reports the scanner; 0: never
//   Address=10.0.0.7     the scanner's address: the text the search writes from byte 24 of the device
//                        record (it may run past the 20 bytes of the field) and the one a connect must name
//   ConnectText=vomel    the text a connect must carry; another text gives -4
//   ConnectResult=0      result of a connect with the right address and text (0 = connected)
//   VideoBeginResult=0   result of Video_Begin
//   AbilityResult=0      result of Video_GetAbility (0 = table filled)
//   Group0=2592x1944,1280x960   the ability table: group 0..3 enabled with these sizes (at most 12);
//                        a group without a key is disabled
//   Resolution=2592x1944 the size Video_GetResolu reports until Video_SetResolu changes it
//   Control9=1,0,50,100,1,50,2  video control 9 (valid, minimum, current, maximum, step, default, flags);
//                        any id 0..63 may be given; controls without a key fail
//   [Stream]
//   Frames=a.jpg,b.jpg   frame files (relative paths are taken from the scenario's folder), lent in turn
//                        as they are on disk; without frames every frame request fails
//   FrameMs=200          the regular stream: one frame every FrameMs; Poll waits for it up to its time-out
//                        and gives -2 when none falls due
//   ParamType=0          what GetParamChangeType reports
//   Polls=T*49 F B       scripted poll results, used in order before the regular stream begins (after each
//                        Video_Begin). Tokens, separated by blanks or commas, each optionally followed by
//                        "*count":
//                          T  time-out (-2) at once         F  a frame (0, events 0x01)
//                          P  parameter change (0, 0x10)    PF both events
//                          L  connection lost (-6)          O  another result (-1)
//                          X  a frame event whose request fails
//                          F=n  a frame whose record states length n (the data stay the file's)
//                          B  blocks until ChdSim_Release, then a time-out
#include <array>
#include <string>
#include <vector>

namespace chdsim {

enum class PollStep { Timeout, Frame, ParamChange, FrameAndParam, Lost, Other, RequestFails, Block };

struct PollToken {
    PollStep step = PollStep::Timeout;
    bool overrideLength = false;
    int length = 0;  // the stated length when overrideLength
};

struct ControlRecord {
    bool present = false;
    int values[7] = {};  // valid, minimum, current, maximum, step, default, flags
};

inline constexpr int kAbilityGroups = 4;
inline constexpr int kAbilityEntries = 12;
inline constexpr int kControlIds = 64;

struct ChdScenario {
    int foundOn = 0;
    std::string address;
    std::string connectText = "vomel";
    int connectResult = 0;
    int videoBeginResult = 0;
    int abilityResult = 0;
    std::array<bool, kAbilityGroups> groupEnabled{};
    std::array<std::vector<std::pair<int, int>>, kAbilityGroups> groups;
    int resolutionWidth = 0;
    int resolutionHeight = 0;
    std::array<ControlRecord, kControlIds> controls{};
    std::vector<std::string> framePaths;  // absolute
    int frameMs = 200;
    int paramType = 0;
    std::vector<PollToken> polls;
};

// Path of the scenario file in the executable's folder.
std::string ScenarioPath();
// Parses the scenario file at path (missing file: an empty scenario). Unreadable tokens of Polls are
// skipped, sizes that are not "WxH" with both sides in 1..65535 are left out.
ChdScenario LoadChdScenario(const std::string& path);
// The poll script of a Polls value.
std::vector<PollToken> ParsePollScript(const std::string& text);

}  // namespace chdsim
