// The viewer's main window `TPkgReaderForm`: toolbar, title line, browser tab, the right-hand pages
// (description, material sets, network folder), status panel, about button and maker's panel.
// The window wires widgets to the logic classes; what it decides lives in those classes.
#pragma once

#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "common/package_unpack.h"
#include "meridoc/forms/about_box.h"
#include "meridoc/forms/entry_items.h"
#include "meridoc/material_opener.h"
#include "meridoc/net_folder_browser.h"
#include "meridoc/viewer_registry.h"
#include "meridoc/viewer_session.h"
#include "meridoc/viewer_surface.h"
#include "platform/qt/http_client.h"
#include "platform/qt/instance_registry.h"
#include "platform/qt/shell_opener.h"
#include "platform/qt/user_prompts.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace meridoc {

class BrowserPane;
class ViewerDialogs;

// What the window is given from outside: the desktop behind interfaces and the places it uses.
struct ViewerServices {
  platform::UserPrompts& prompts;
  platform::ShellOpener& shell;
  platform::HttpClient& http;
  ViewerDialogs& dialogs;
  OpenerPlaces places;
  std::filesystem::path dataFolder;  // help page
  std::filesystem::path webTemp;     // "c:\webtemp": copies downloaded for saving
  // Where the file dialogs start until one was used (then they start in the folder last used).
  std::filesystem::path userFolder;
  std::filesystem::path setsFolder;  // the same for saving a material set
  // Starts the desktop's volume control; false when there is none.
  std::function<bool()> startVolumeControl;
  const common::PackageLibrary& library = common::LinkedPackageLibrary();
  // The maker's web page, opened in a browser window of its own from the maker's panel.
  QString makerAddress = kMakerAddress;
};

class TPkgReaderForm final : public QWidget, private ViewerSurface {
  Q_OBJECT
 public:
  // `file` is what the program's command line names (ViewerStartup::Run has parsed it already);
  // `listener` (may be null) takes the window's application title once its slot is known.
  TPkgReaderForm(ViewerServices services, const std::filesystem::path& file,
                 platform::InstanceListener* listener, QWidget* parent = nullptr);
  ~TPkgReaderForm() override;

  int Slot() const { return m_slot; }
  const QString& ApplicationTitleText() const { return m_appTitle; }
  const ViewerSession& Session() const { return m_session; }
  // Raises the window (a second start for the same file).
  void BringToFront();

  // Handlers, named as in the window's design.
  void FormCreate(const std::filesystem::path& file);
  void FormActivate();
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();
  void checkabsClick();
  void TBBackClick();
  void TBForwardClick();
  void TBStopClick();
  void TBFreshClick();
  void ToolButton5Click();
  void ToolButton6Click();
  void SpeedButton1Click();
  void PanelCopyrightDblClick();
  void TBMloadClick();
  void TBMSaveClick();
  void TBAddLoaclClick();
  void TBMDelClick();
  void ToolButton3Click();
  void TBMupClick();
  void tbmdownClick();
  void ListDblClick();
  void TBAddNetClick();
  void ListmedDblClick();
  void TBMwebsaveClick();

 signals:
  // The entry page (or any page) finished loading in the browser.
  void LoadFinished(bool ok);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ViewerSurface
  void SetTitle(const QString& text) override;
  void SetTitleHint(const QString& text) override;
  void SetStatus(const QString& text) override;
  void SetTabCaption(const QString& text) override;
  void SetDescription(const QString& text) override;
  void Navigate(const std::filesystem::path& file, bool bypassCache) override;
  void CloseWindow() override;

  QWidget* BuildTopBar();
  QWidget* BuildRightPages();
  QWidget* BuildMaterialSetPage();
  QWidget* BuildNetFolderPage();
  QWidget* BuildBottomBar();
  QToolButton* AddToolButton(QWidget* bar, const char* name, const QString& text,
                             const QString& hint, int standardIcon,
                             void (TPkgReaderForm::*handler)());
  void AddSetEntry(const QString& name, const QString& location);
  void ShowNetEntries();
  void WaitWithMessages(std::chrono::milliseconds duration);
  void SelectSetRow(int row);
  // Fills the "素材集" list from a material-set file; a box tells why it could not be read.
  void LoadMaterialSet(const std::filesystem::path& file);
  // The folder a file dialog starts in: the one last used while it exists, else `fallback`.
  QString DialogFolder(const std::filesystem::path& fallback) const;
  // Remembers the folder of a file chosen in a dialog for the next dialog, in this window and the
  // next ones.
  void RememberDialogFolder(const QString& chosenFile);

  ViewerServices m_services;
  platform::InstanceListener* m_listener;
  ViewerRegistry m_registry;
  ViewerSession m_session;
  NetFolderBrowser m_net;
  EntryItems m_entryItems;
  common::ServerSettings m_serverSettings{"127.0.0.1", 1};

  QLabel* m_staTitle = nullptr;
  QCheckBox* m_checkabs = nullptr;
  QTabWidget* m_pageControl = nullptr;
  QWidget* m_ts1 = nullptr;
  BrowserPane* m_wb1 = nullptr;
  QTabWidget* m_advPage = nullptr;
  QPlainTextEdit* m_memoEd = nullptr;
  QTreeWidget* m_list = nullptr;
  QTreeWidget* m_listmed = nullptr;
  QLabel* m_panelStatus = nullptr;
  QPushButton* m_speedButton1 = nullptr;
  QLabel* m_panelCopyright = nullptr;

  int m_slot = 1;
  QString m_appTitle;
  int m_countAtClose = -1;
  bool m_closed = false;
  bool m_firstShow = true;
};

}  // namespace meridoc
