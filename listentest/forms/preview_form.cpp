// The preview window.
#include "listentest/forms/preview_form.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "listentest/composer.h"
#include "listentest/forms/answer_box.h"
#include "listentest/forms/composer_form.h"
#include "listentest/forms/test_form.h"
#include "listentest/numbered_text.h"

namespace listentest {
namespace {

// The caption also marks the answer view: PrintClick compares the window title with it.
const QString kAnswersCaption = QStringLiteral("答案");

}  // namespace

// A separate top-level window of fixed size, with a system menu and a close button.
TForm4::TForm4(ToolServices& services, ToolWindows& windows, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_services(services),
      m_windows(windows) {
  setObjectName("TForm4");
  // The font is used for the text shown and is also passed to the printer in PrintClick.
  QFont previewFont(QStringLiteral("宋体"));
  previewFont.setPixelSize(14);
  setFont(previewFont);
  setFixedSize(580, 490);

  m_re1 = new QTextEdit(this);
  m_re1->setObjectName("re1");
  m_re1->setReadOnly(true);
  m_re1->setFrameShape(QFrame::NoFrame);
  // Lines never wrap, and both scroll bars stay visible even when the text fits.
  m_re1->setLineWrapMode(QTextEdit::NoWrap);
  m_re1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_re1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_re1->setFixedSize(572, 417);

  const auto makeButton = [this](const QString& caption, const char* name) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    return button;
  };
  m_pause = makeButton(QStringLiteral("暂停"), "pauseButton");
  m_answer = makeButton(QStringLiteral("答案"), "answerButton");
  m_play = makeButton(QStringLiteral("语音播放"), "playButton");
  m_print = makeButton(QStringLiteral("打印"), "printButton");
  QPushButton* back = makeButton(QStringLiteral("返回"), "returnButton");
  connect(m_pause, &QPushButton::clicked, this, &TForm4::PauseClick);
  connect(m_answer, &QPushButton::clicked, this, &TForm4::AnswerClick);
  connect(m_play, &QPushButton::clicked, this, &TForm4::PlayClick);
  connect(m_print, &QPushButton::clicked, this, &TForm4::PrintClick);
  connect(back, &QPushButton::clicked, this, &TForm4::ReturnClick);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {m_pause, m_answer, m_play, m_print, back}) buttons->addWidget(button);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(m_re1);
  layout->addLayout(buttons);

  // Playback errors from the preview player become error messages. The application's destructor
  // clears this handler.
  m_services.previewPlayer.SetErrorHandler([this](const QString& message) {
    m_services.prompts.ShowMessage(QString(), message, platform::MessageIcon::kError);
  });
}

QString TForm4::Text() const { return m_re1->toPlainText(); }

// Play, pause and answer belong to a single item and are hidden for whole-paper listings.
void TForm4::SetItemButtonsVisible(bool visible) {
  m_play->setVisible(visible);
  m_pause->setVisible(visible);
  m_answer->setVisible(visible);
}

// The composer is hidden while an item is previewed; hideEvent shows it again. Button visibility
// is left as hideEvent last set it.
void TForm4::ShowItemPreview(const QString& questionText) {
  m_re1->clear();
  m_re1->setPlainText(questionText);
  m_windows.composerForm->hide();
  setWindowTitle(QStringLiteral("试题预览"));
  show();
  raise();
}

// Used for the print preview and the answer listing: the item buttons are hidden and the file list
// is shown numbered, one entry per line.
void TForm4::ShowNumbered(const QStringList& files, const QString& caption) {
  SetItemButtonsVisible(false);
  m_re1->clear();
  m_re1->setPlainText(NumberFiles(files).join('\n'));
  setWindowTitle(caption);
  show();
  raise();
}

void TForm4::ShowPrintPreview() {
  ShowNumbered(QuestionTextFiles(m_windows.composer->Model().Rows()), QStringLiteral("打印预览"));
}

// The text is the same as the print preview; only the caption differs.
void TForm4::ShowQuestionPreview() {
  ShowPrintPreview();
  setWindowTitle(QStringLiteral("试题预览"));
}

// The answer keys are listed from the composer's tables for the current number of items.
void TForm4::ShowAnswers() {
  const Composer& composer = *m_windows.composer;
  ShowNumbered(AnswerKeyFiles(composer.Tables(), composer.Model().RowCount()), kAnswersCaption);
}

// The button toggles between pause and resume and its caption names the next action. In any other
// player state the click does nothing.
void TForm4::PauseClick() {
  platform::MediaPlayer& player = m_services.previewPlayer;
  if (player.GetState() == platform::MediaPlayer::State::kPlaying) {
    player.Pause();
    m_pause->setText(QStringLiteral("播放"));
  } else if (player.GetState() == platform::MediaPlayer::State::kPaused) {
    player.Resume();
    m_pause->setText(QStringLiteral("暂停"));
  }
}

// The answer key belongs to the item the composer last previewed. A file that cannot be read is
// reported by its path.
void TForm4::AnswerClick() {
  const QString file = AnswerKeyPath(m_windows.composer->PreviewedBase());
  const std::optional<QString> key = ReadTextFile(file);
  if (!key) {
    m_services.prompts.ShowMessage(QString(), QStringLiteral("无法打开文件 %1").arg(file),
                                   platform::MessageIcon::kError);
    return;
  }
  m_windows.answer->ShowAnswer(*key);
}

// Any playback is stopped first. The recording played is the one for the row still selected in the
// hidden composer list. A row whose entry is not a recording path plays nothing.
void TForm4::PlayClick() {
  platform::MediaPlayer& player = m_services.previewPlayer;
  if (player.GetState() == platform::MediaPlayer::State::kPlaying) player.Close();
  const std::optional<int> selected = m_windows.composerForm->SelectedRow();
  if (!selected) return;
  const QString entry = m_windows.composer->Model().Row(*selected).entryPath;
  if (!IsRecordingPath(entry)) return;
  if (!player.OpenAndPlay(ToPath(entry.trimmed())))
    m_services.prompts.ShowMessage(QString(), player.LastError(), platform::MessageIcon::kError);
}

void TForm4::PrintClick() {
  // The paper's name heads the printout (and names the print job), once the paper has one.
  QString heading = m_windows.composer->PaperName();
  // For example, a paper named "Unit 1" shown under the answers caption is headed "Unit 1  答案",
  // followed by a blank line.
  if (!heading.isEmpty() && windowTitle() == kAnswersCaption) heading += QStringLiteral("  答案");
  QStringList lines;
  if (!heading.isEmpty()) lines << heading << QString();
  lines << m_re1->toPlainText().split('\n');
  // The print job is named after the heading, or after the window title when the paper has no name
  // yet.
  if (m_services.printer.Print(heading.isEmpty() ? windowTitle() : heading, font(), lines) ==
      platform::LinePrinter::Result::kFailed)
    m_services.prompts.ShowMessage(QString(), m_services.printer.LastError(),
                                   platform::MessageIcon::kError);
}

// The text is cleared and the window hidden; hideEvent does the rest of the clean-up.
void TForm4::ReturnClick() {
  m_re1->clear();
  hide();
}

// A real hide closes any open player, restores all the buttons, and reshows the composer unless
// the test window is up.
void TForm4::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A minimised window is hidden by the system; only a real hide ends the preview.
  if (event->spontaneous() || m_windows.ending) return;
  if (m_services.previewPlayer.GetState() != platform::MediaPlayer::State::kClosed)
    m_services.previewPlayer.Close();
  SetItemButtonsVisible(true);
  m_print->setVisible(true);
  if (!m_windows.test->isVisible()) m_windows.composerForm->show();
}

}  // namespace listentest
