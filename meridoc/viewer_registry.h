// The viewer's state in the registry key HKEY_CURRENT_USER\Software\QELDA\MERIDOC, shared by every
// viewer window (each its own process) and the viewer control: the count of open windows, the file
// each window slot shows, the material server settings and the last network-folder user. Every
// value is a string value; numbers are decimal text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/server_settings.h"

namespace meridoc {

inline constexpr const char* kOpenCountValue = "opennum";
inline constexpr const char* kNetUserValue = "pkgUser";
inline constexpr const char* kActivePackagesValue = "CurActive";
// The folder the last file dialog of a viewer window was left in.
inline constexpr const char* kDialogFolderValue = "LastFolder";
inline constexpr int kWindowSlots = 3;

// "FileName1" .. "FileName3".
std::string SlotFileValueName(int slot);

class ViewerRegistry {
 public:
  // Deletes the key with every value and creates it again with "opennum" = "0" and the user's
  // settings ("IP", "TimeOut", "pkgUser", "LastFolder"): the start of a viewer while no viewer
  // window runs, which clears the counters and slots that a crashed window may have left.
  bool Reset();

  // The count of open windows: "opennum" as a number; missing or not a number gives 0.
  int ReadOpenCount() const;

  // True when "opennum" is exactly "0": the window being created is the first one.
  bool IsFirstWindow() const;

  // The slot (1 to 3) whose "FileName<slot>" equals `file` without regard to ASCII letter case.
  std::optional<int> FindSlotShowing(std::string_view file) const;

  // A window is created to show `file`: "opennum" goes up by one and the file is written to the
  // first slot whose "FileName" value is missing (slot 1 when all three exist, as after a
  // crashed window). One locked change, so two starts at the same moment take different slots.
  // Returns the slot, or nullopt when the store could not be written.
  std::optional<int> RegisterWindow(std::string_view file);

  // The window of `slot` closes: its "FileName" value is deleted and "opennum" goes down by one
  // (never below 0; a non-number counts as 0). Returns the count written.
  int UnregisterWindow(int slot);

  // The user last confirmed in the network-folder dialog; empty when none.
  std::string ReadNetUser() const;
  void WriteNetUser(std::string_view user);

  // "IP" and "TimeOut" (creating the key when missing), each over the school's default in its
  // system-wide file. nullopt when the key cannot be made, so the caller keeps its previous
  // settings.
  std::optional<common::ServerSettings> ReadServerSettings() const;
  // The user's own server address ("IP"); false when the store could not be written.
  bool WriteServerAddress(std::string_view address);

  // The folder a file dialog starts in next; empty when none was used yet.
  std::string ReadDialogFolder() const;
  void WriteDialogFolder(std::string_view folder);
};

}  // namespace meridoc
