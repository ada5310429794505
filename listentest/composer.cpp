// The composer's commands.
#include "listentest/composer.h"

#include <system_error>

#include "listentest/item_intake.h"
#include "listentest/paper_text.h"
#include "listentest/tool_files.h"

namespace listentest {
namespace {

// Captions and texts shared by several of the prompts below.
const QString kSelectCaption = QStringLiteral("选择试题");
const QString kSaveCaption = QStringLiteral("保存");
const QString kRowLimitText = QStringLiteral("长对话不能超过5个,短对话不能超过10个！");
const QString kSelectItemText = QStringLiteral("请选择一道试题！");
const QString kSelectPaperText = QStringLiteral("请选择一份试卷！");

bool IsExistingFile(const QString& path) {
  std::error_code error;
  // The error_code form returns false instead of throwing on an unreadable path; directories and
  // missing paths also give false.
  return std::filesystem::is_regular_file(ToPath(path), error);
}

}  // namespace

// Prompts, unpacker and store are held by reference and must outlive the composer.
Composer::Composer(platform::UserPrompts& prompts, ItemUnpacker& unpacker, const PaperStore& store,
                   QObject* parent)
    : QObject(parent), m_prompts(prompts), m_unpacker(unpacker), m_store(store) {}

void Composer::PrepareFolders() {
  if (!m_store.EnsureFolder())
    m_prompts.ShowMessage(QString(),
                          QStringLiteral("无法创建文件夹 %1").arg(ToText(m_store.Folder())),
                          platform::MessageIcon::kError);
}

void Composer::SetPaperName(const QString& name) {
  m_paperName = name;
  // Emitted on every call, even when the name is unchanged.
  emit PaperNameChanged(m_paperName);
}

// Compares with more than kRowLimit. At 15 rows it returns false, so a 16th may be taken; at 16 it
// shows the message and returns true.
bool Composer::IsRowLimitReached() {
  if (m_model.RowCount() <= kRowLimit) return false;
  m_prompts.ShowMessage(kSelectCaption, kRowLimitText);
  return true;
}

void Composer::AddItemThroughDialog() {
  if (IsRowLimitReached()) return;
  const QStringList files = m_prompts.AskOpenFileNames(
      QString(), QStringLiteral("听力测试（pkg包） (*.pkg)"), m_itemFolder.StartFolder());
  if (files.isEmpty()) return;
  // The first chosen file is remembered before any is taken, so the next dialog opens there even
  // if this one fails.
  m_itemFolder.Remember(files.first());
  for (const QString& file : files) {
    // However many files were chosen, the dialog fills the list to 16 rows at most.
    if (IsRowLimitReached()) return;
    platform::BusyCursor busy(m_prompts);
    const std::optional<ItemRow> row = TakeItem(file, m_unpacker);
    // Released before any message box, so the box does not appear under a busy cursor.
    busy.Release();
    if (row) {
      m_model.AddRow(*row);
    } else if (files.size() == 1) {
      m_prompts.ShowMessage(QString(), QStringLiteral("不是听力测试文件请选择其他文件！"));
    } else {
      // Among several files the message must say which one it is.
      m_prompts.ShowMessage(kSelectCaption, file + QStringLiteral("不是听力测试文件包"));
    }
  }
}

void Composer::AddDroppedFiles(const QStringList& files) {
  // The limit is checked once for the whole drop. With 15 rows, dropping 5 packages leaves 20.
  if (IsRowLimitReached()) return;
  for (const QString& file : files) {
    // A path that is not an existing regular file is reported and never handed to the unpacker.
    if (!IsExistingFile(file)) {
      m_prompts.ShowMessage(kSelectCaption,
                            file + QStringLiteral("不是PKG文件，请选择后缀为PKG的文件"));
      continue;
    }
    platform::BusyCursor busy(m_prompts);
    const std::optional<ItemRow> row = TakeItem(file, m_unpacker);
    busy.Release();
    if (!row) {
      m_prompts.ShowMessage(kSelectCaption, file + QStringLiteral("不是听力测试文件包"));
      continue;
    }
    m_model.AddRow(*row);
  }
}

void Composer::RemoveItem(std::optional<int> selected) {
  if (selected) m_model.RemoveRow(*selected);
}

std::optional<int> Composer::MoveItem(std::optional<int> selected, int step) {
  if (!selected || *selected < 0 || *selected >= m_model.RowCount()) {
    m_prompts.ShowMessage(kSelectCaption, kSelectItemText);
    return std::nullopt;
  }
  const int neighbour = *selected + step;
  // At either end the row stays where it is, with no message. For example, row 0 with step -1
  // returns 0, while row 2 with step +1 swaps rows 2 and 3 and returns 3.
  if (neighbour < 0 || neighbour >= m_model.RowCount()) return selected;
  // Sorting goes off before the swap; ReadPaperText and SwitchToTest switch it back on.
  m_model.SetSorted(false);
  m_model.SwapRows(*selected, neighbour);
  return neighbour;
}

void Composer::NewPaper() {
  m_model.Clear();
  SetPaperName(QString());
}

void Composer::SavePaper() {
  if (m_model.RowCount() == 0) {
    m_prompts.ShowMessage(kSaveCaption, QStringLiteral("没有试题可保存！"));
    return;
  }
  const std::optional<QString> answer =
      m_prompts.AskText(kSaveCaption, QStringLiteral("输入试卷名称："), QString());
  // A cancelled dialog (nullopt) and a blank name both end here silently.
  const QString name = answer.value_or(QString()).trimmed();
  if (name.isEmpty()) return;
  if (const std::optional<QString> problem = PaperStore::NameProblem(name)) {
    m_prompts.ShowMessage(kSaveCaption, *problem);
    return;
  }
  // Set before the overwrite question, so declining it still leaves the new name shown.
  SetPaperName(name);
  if (m_store.Exists(name) &&
      !m_prompts.AskYesNo(kSaveCaption, QStringLiteral("已经存在同名称的试卷，要覆盖么？")))
    return;
  platform::BusyCursor busy(m_prompts);
  QString error;
  const bool saved = m_store.Save(name, m_model.Rows(), error);
  busy.Release();
  if (!saved) {
    m_prompts.ShowMessage(QString(), error, platform::MessageIcon::kError);
    return;
  }
  m_prompts.ShowMessage(QString(), QStringLiteral("保存完毕！"));
}

bool Composer::OpenPaper(const std::optional<QString>& selectedName) {
  if (!selectedName) {
    m_prompts.ShowMessage(kSelectCaption, kSelectPaperText);
    return false;
  }
  const QString name = selectedName->trimmed();
  // The name is set even when reading fails. The list is then left as it was, and true still hides
  // the dialog.
  SetPaperName(name);
  const std::optional<QString> text = m_store.ReadPaperText(name);
  if (!text) {
    m_prompts.ShowMessage(QString(),
                          QStringLiteral("无法读取试卷文件 %1")
                              .arg(ToText(m_store.PaperFolder(name) / ToPath(name + ".txt"))),
                          platform::MessageIcon::kError);
    return true;
  }
  // Opening replaces the list, whereas ReadPaperText alone, as the clipboard uses it, appends.
  m_model.Clear();
  ReadPaperText(*text);
  return true;
}

bool Composer::DeletePaper(const std::optional<QString>& selectedName) {
  if (!selectedName) {
    m_prompts.ShowMessage(kSelectCaption, kSelectPaperText);
    return false;
  }
  if (!m_prompts.AskYesNo(QStringLiteral("删除"), QStringLiteral("您确定要删除试卷么？")))
    return false;
  return m_store.Remove(selectedName->trimmed());
}

void Composer::ReadPaperText(const QString& text) {
  const std::vector<PaperRecord> records = ParsePaperText(text);
  // A text with no records changes nothing, not even the sorting mode.
  if (records.empty()) return;
  platform::BusyCursor busy(m_prompts);
  for (const PaperRecord& record : records) {
    if (!IsExistingFile(record.path)) {
      busy.Release();
      m_prompts.ShowMessage(kSelectCaption, QStringLiteral("找不到文件") + record.path +
                                                QStringLiteral("\n\r请更换试题！"));
      // This clears every row, including those in the list before this text was read, and stops at
      // the first missing file.
      m_model.Clear();
      return;
    }
    // The test can run only whole numbers of questions from 1 to 9.
    const QString count = record.count.trimmed();
    // A record whose count is not a valid question count is skipped without a message, as is one
    // whose package does not unpack.
    if (!IsQuestionCount(count)) continue;
    const std::optional<QString> entry = m_unpacker.Unpack(record.path);
    if (!entry) continue;
    // The trimmed count becomes the row's caption, and its kind is derived from that count.
    m_model.AddRow({count, record.path, KindForCount(count), record.difficulty.trimmed(), *entry});
  }
  busy.Release();
  // Switched on only after every row is added.
  m_model.SetSorted(true);
}

void Composer::PickUpClipboard(platform::Clipboard& clipboard) {
  // ReadPaperText can show a message box while this flag is set, and a watcher tick during it
  // returns here at once.
  if (m_readingClipboard) return;
  const QString text = clipboard.Text();
  // An unchanged text is not taken again. Any other text forgets the last one, so an identical
  // paper copied later is taken anew.
  if (m_clipboardTaken && text == *m_clipboardTaken) return;
  m_clipboardTaken.reset();
  if (!IsPaperText(text)) return;
  m_readingClipboard = true;
  ReadPaperText(text);
  // Stored before clearing, so when the clear does not stick, the next tick sees the same text and
  // skips it.
  m_clipboardTaken = text;
  clipboard.Clear();
  m_readingClipboard = false;
}

std::optional<QString> Composer::PreviewItem(std::optional<int> selected) {
  if (!selected || *selected < 0 || *selected >= m_model.RowCount()) {
    m_prompts.ShowMessage(kSelectCaption, kSelectItemText);
    return std::nullopt;
  }
  const ItemRow& row = m_model.Row(*selected);
  // Set even when the question text cannot be read.
  m_previewedBase = RowBase(row);
  const QString file = QuestionTextPath(row);
  std::optional<QString> text = ReadTextFile(file);
  if (!text)
    m_prompts.ShowMessage(QString(), QStringLiteral("无法打开文件 %1").arg(file),
                          platform::MessageIcon::kError);
  return text;
}

bool Composer::SwitchToTest() {
  const int rowCount = m_model.RowCount();
  if (rowCount == 0) {
    m_prompts.ShowMessage(QString(), QStringLiteral("没有试题文件，请添加试题！"));
    return false;
  }
  if (rowCount > kTestTableSize) {
    m_prompts.ShowMessage(QString(),
                          QStringLiteral("一份试卷最多%1道题，现有%2道，请删除多余的试题！")
                              .arg(kTestTableSize)
                              .arg(rowCount));
    return false;
  }
  platform::BusyCursor busy(m_prompts);
  m_model.SetSorted(true);
  // The index of the last filled slot: 3 rows give 2.
  m_tables.lastIndex = rowCount - 1;
  for (int i = 0; i < kTestTableSize; ++i) {
    // Every one of the kTestTableSize slots is either filled or emptied.
    if (i >= rowCount) {
      // Entries of an earlier, longer paper would be taken for this one's by the answers.
      m_tables.audio[i].clear();
      m_tables.questionCount[i].clear();
      m_tables.questionText[i].clear();
      m_tables.answerKey[i].clear();
      continue;
    }
    const ItemRow& row = m_model.Row(i);
    m_tables.audio[i] = row.entryPath;
    const std::optional<std::filesystem::path> questions =
        FindFileNoCase(ToPath(QuestionTextPath(row)));
    // The answer key is looked up only when the question text was found, and both lookups ignore
    // letter case.
    const std::optional<std::filesystem::path> answers =
        questions ? FindFileNoCase(ToPath(AnswerKeyPath(row))) : std::nullopt;
    // On failure, the slots before i, and audio[i] itself, already hold this paper's entries.
    if (!answers || !IsQuestionCount(row.caption.trimmed())) {
      busy.Release();
      m_prompts.ShowMessage(QString(), QStringLiteral("第%1道题文件损坏，请更换试题").arg(i + 1));
      return false;
    }
    // The paths stored are those found on disk, whose letter case may differ from the row's names.
    m_tables.questionText[i] = ToText(*questions);
    m_tables.answerKey[i] = ToText(*answers);
    m_tables.questionCount[i] = row.caption.trimmed();
  }
  return true;
}

}  // namespace listentest
