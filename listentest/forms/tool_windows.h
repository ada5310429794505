// What the tool's windows share: the services they use (dialogs, clipboard, shell, printer,
// players, unpacker, folders) and pointers to one another, as the forms of one program know each
// other.
#pragma once

#include "listentest/item_unpacker.h"
#include "listentest/prompt_sounds.h"
#include "listentest/tool_files.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/line_printer.h"
#include "platform/qt/media_player.h"
#include "platform/qt/shell_opener.h"
#include "platform/qt/user_prompts.h"

namespace listentest {

class Composer;
class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;

struct ToolServices {
  platform::UserPrompts& prompts;
  platform::Clipboard& clipboard;
  platform::ShellOpener& shell;
  platform::LinePrinter& printer;
  platform::MediaPlayer& testPlayer;     // the test window's player
  platform::MediaPlayer& previewPlayer;  // the preview window's player
  ItemUnpacker& unpacker;
  ToolFolders folders;
};

struct ToolWindows {
  Composer* composer = nullptr;
  TForm1* composerForm = nullptr;  // the main window
  TForm4* preview = nullptr;
  TForm2* test = nullptr;
  TForm3* settings = nullptr;
  TForm5* openPaper = nullptr;
  TForm6* about = nullptr;
  TForm7* answer = nullptr;
  // Set while the program ends: windows hidden then must not show one another again.
  bool ending = false;
};

}  // namespace listentest
