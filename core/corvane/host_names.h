// The names the host gives things and the strategy must match exactly: its casinos, the
// section modes and form keys its page saves, where it keeps the saved form, the names the
// strategy shows itself under.
//
// One definition for the strategy module and the exact analysis, which hands them on to the
// Python side as corvane_exact.HOST_NAMES and corvane_exact.FORM_KEYS. The page fragments
// (fragments.h) are the host's page byte for byte and spell the form keys and section modes
// out; tests tie them to these.
#pragma once

namespace corvane::host_names {

// The casino a live run refuses (the process ends), and whose results the section wait
// reads differently.
inline constexpr const char* kRefusedCasino = "Stake_us";

// The section modes as the page's menu saves them: the section follows the results, or
// stays around the centre the player chose.
inline constexpr const char* kMovingSection = "FTW Section";
inline constexpr const char* kFixedSection = "Fix Section";

// The saved form is %APPDATA%/Ostrel_Roulette/form_data.txt: the environment variable
// naming the user's data folder, the host's folder in it, and the file.
inline constexpr const char* kUserDataVariable = "APPDATA";
inline constexpr const char* kHostFolder = "Ostrel_Roulette";
inline constexpr const char* kOptionsFile = "form_data.txt";

// The saved form's keys: the strategy's four fields and the host's own scan count.
namespace form_keys {
inline constexpr const char* kProgression = "corvane_prog";
inline constexpr const char* kCenter = "corvane_center";
inline constexpr const char* kWait = "wait";
inline constexpr const char* kSectionMode = "corvane_options";
inline constexpr const char* kReset = "corvane_reset";
}  // namespace form_keys

// The strategy's name on the host's menu, the live-statistics window and its messages, and
// that window's title.
inline constexpr const char* kStrategyName = "Corvane";
inline constexpr const char* kLiveStatsTitle = "Live Stats";

}  // namespace corvane::host_names
