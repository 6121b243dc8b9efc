// The tools window's text page never loses or damages a file: a file is saved back in its own
// encoding and line ends, a file that is not text is refused and never written over, and
// edits are not dropped without a question.
#include <QPlainTextEdit>
#include <QTabWidget>

#include "shell/ui/tool_form.h"
#include "shell_fixture.h"

using namespace kvt::shell;
using namespace kvt::shell::test;

namespace {

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(ShellTest, TextIsSavedBackInTheFilesOwnEncodingAndLineEnds) {
  // "点名,1\r\n" in GBK, as an old field program writes it.
  const QByteArray gbk("\xb5\xe3\xc3\xfb,1\r\n");
  const QString path = writeFile(QStringLiteral("old.txt"), gbk);
  main->openItemPrj(path);
  auto* tools = qobject_cast<Ttoolform*>(main->activeForm());
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->textEdit()->toPlainText(), QStringLiteral("点名,1"));
  // Saved without an edit: the very same bytes.
  ASSERT_TRUE(main->runCommand(QStringLiteral("file.save")));
  EXPECT_EQ(bytesOf(path), gbk);
  // An edit is written in GBK with CRLF too.
  tools->textEdit()->setPlainText(QStringLiteral("点名,1\n甲,2"));
  ASSERT_TRUE(main->runCommand(QStringLiteral("file.save")));
  EXPECT_EQ(bytesOf(path), QByteArray("\xb5\xe3\xc3\xfb,1\r\n\xbc\xd7,2\r\n"));
}

TEST_F(ShellTest, AFileThatIsNotTextIsRefusedAndNeverWrittenOver) {
  QByteArray binary("PK\x03\x04", 4);
  binary.append(QByteArray(200, '\0'));
  binary.append("data");
  const QString path = writeFile(QStringLiteral("survey.dat"), binary);
  main->openItemPrj(path);
  auto* tools = qobject_cast<Ttoolform*>(main->activeForm());
  ASSERT_NE(tools, nullptr);
  EXPECT_TRUE(paneText().contains(QStringLiteral("不是文本文件"))) << paneText().toStdString();
  EXPECT_TRUE(paneText().contains(QStringLiteral("survey.dat")));
  EXPECT_TRUE(tools->savingName.isEmpty());  // bound to no file
  // Ctrl+S asks for a new name (cancelled here): the file keeps its bytes.
  dialogFile.clear();
  main->runCommand(QStringLiteral("file.save"));
  EXPECT_EQ(bytesOf(path), binary);
}

TEST_F(ShellTest, EditsAreNotDroppedWhenAnotherFileIsOpenedInTheWindow) {
  const QString a = writeFile(QStringLiteral("a.txt"), "first\n");
  const QString b = writeFile(QStringLiteral("b.txt"), "second\n");
  main->openItemPrj(a);
  auto* tools = qobject_cast<Ttoolform*>(main->activeForm());
  ASSERT_NE(tools, nullptr);
  tools->textEdit()->setPlainText(QStringLiteral("first, edited"));
  ASSERT_FALSE(tools->contentSaved);
  answers = {TMainForm::answerCancel};
  EXPECT_FALSE(tools->openPrjFile(b));
  ASSERT_FALSE(questions.empty());
  EXPECT_EQ(questions.back(), QStringLiteral("项目内容已更改，是否保存？"));
  EXPECT_EQ(tools->textEdit()->toPlainText(), QStringLiteral("first, edited"));
  answers = {TMainForm::answerYes};
  EXPECT_TRUE(tools->openPrjFile(b));
  EXPECT_EQ(bytesOf(a), QByteArray("first, edited\n"));
  EXPECT_EQ(tools->textEdit()->toPlainText(), QStringLiteral("second"));
}
