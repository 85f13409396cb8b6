#pragma once
// Reading and saving the port configuration in the file beside the program.
// Progress shows in the status line; a failed step asks Retry/Cancel, and
// Retry runs that step again.
#include <filesystem>

#include "config/config_view.h"
#include "config/message_boxes.h"
#include "config/port_config.h"

namespace Module2 {

// Sets PortNumber to 1, then fills PortNumber, PortSettings and ReplyTimeoutMs
// from the file ("COM", "COMSettings", "ReplyTimeoutMs" of "PC config"; a missing
// or bad "ReplyTimeoutMs" reads as the default). Without a file it saves the
// current values instead and reads nothing. Cancel returns at once, keeping what the
// completed steps stored and the status line as it was.
void ReadConfig(PortConfig& config, const std::filesystem::path& programDir, ConfigView& view, MessageBoxes& boxes);

// Writes "COM", "COMSettings" (removed when unset) and "ReplyTimeoutMs" in
// "PC config" and the slave list index as "MBSLAD" in "GLN config".
// "ReplyTimeoutMs" is written only where the file lacks a value that reads, so a
// user finds the key, and a value the user put there stays. Cancel clears the status line
// and returns; keys written before the failed step stay.
void SaveConfig(const PortConfig& config, const std::filesystem::path& programDir, ConfigView& view,
                MessageBoxes& boxes);

}  // namespace Module2
