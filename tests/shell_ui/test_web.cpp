// Version check and downloads through addresses taken from the options (file: addresses here,
// so nothing leaves the machine), settings names without letter case.
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSettings>
#include <QUrl>

#include "shell/ui/net_access.h"
#include "shell/ui/settings.h"
#include "shell_fixture.h"

using namespace kvt::shell;
using namespace kvt::shell::test;

namespace {
// Runs the event loop until `done` holds or five seconds passed.
template <class F>
bool waitFor(F done) {
  // Polls the event loop in 50 ms slices, so queued network replies and timers get delivered while
  // the condition is checked between slices.
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // The condition is checked once more after the loop, so a condition that becomes true in the
  // last slice still counts as success.
  return done();
}
}  // namespace

// Writes a local version page and an archive, then points the ini options at them before the main
// window is built, so the window's startup check and downloads read these file: addresses.
class WebTest : public ShellTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // "KVT_Ver3.900 <!--FH新版本:--> <!--CLICK单击下载-->" in code page 936.
    QByteArray page = "<html>KVT_Ver3.900 <!--FH";
    // The page bytes are raw code page 936, not UTF-8, so the label only reads right if the page
    // is decoded in that code page.
    page += QByteArray::fromHex("d0c2b0e6b1be3a");  // 新版本:
    page += "--> <!--CLICK";
    page += QByteArray::fromHex("b5a5bbf7cfc2d4d8");  // 单击下载
    page += "--></html>";
    const QString pageFile = writeFile(QStringLiteral("ver.html"), page);
    QDir().mkpath(dir.filePath(QStringLiteral("srv")));
    writeFile(QStringLiteral("srv/kvt.rar"), "ARCHIVE");
    QSettings s(dir.filePath(QStringLiteral("kvt.ini")), QSettings::IniFormat);
    s.setValue(QStringLiteral("options/versionPageUrl"), QUrl::fromLocalFile(pageFile).toString());
    s.setValue(QStringLiteral("options/downloadUrl"),
               QUrl::fromLocalFile(dir.filePath(QStringLiteral("srv"))).toString());
    // Flushes the ini to disk before makeMain, so the new main window reads these options.
    s.sync();
    main = makeMain();
  }
};

TEST_F(WebTest, VersionPageSetsTheLabelAndTheArchiveIsSavedWhereTheUserSays) {
  // The version check runs by itself when the window is built, so the test waits for the label to
  // be filled.
  ASSERT_TRUE(waitFor([&] { return !main->versionLabel()->text().isEmpty(); }));
  EXPECT_EQ(main->versionLabel()->text(), QStringLiteral("新版本:3.900"));
  EXPECT_EQ(main->versionLabel()->toolTip(), QStringLiteral("单击下载"));

  answers = {TMainForm::answerYes};
  // This path is what the fixture's file dialog returns as the user's choice.
  dialogFile = dir.filePath(QStringLiteral("saved/kvt.rar"));
  QDir().mkpath(dir.filePath(QStringLiteral("saved")));
  main->downloadUpdate();
  EXPECT_EQ(questions.back(), QStringLiteral("现在下载更新的KVT程序吗？"));
  // The download finishes asynchronously, so the test waits for the file to appear.
  ASSERT_TRUE(waitFor([&] { return QFile::exists(dialogFile); }));
  QFile f(dialogFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("ARCHIVE"));
  EXPECT_TRUE(messages.empty());

  // A missing archive: "下载失败！" and no file.
  QFile::remove(dir.filePath(QStringLiteral("srv/kvt.rar")));
  answers = {TMainForm::answerYes};
  dialogFile = dir.filePath(QStringLiteral("saved/again.rar"));
  main->downloadUpdate();
  ASSERT_TRUE(waitFor([&] { return !messages.empty(); }));
  EXPECT_EQ(messages.back(), QStringLiteral("下载失败！"));
  EXPECT_FALSE(QFile::exists(dialogFile));

  // "No" asks nothing more.
  answers = {TMainForm::answerNo};
  main->downloadUpdate();
  // Each of the three downloadUpdate calls asked exactly one question; "No" stops before any file
  // dialog or download.
  EXPECT_EQ(questions.size(), 3u);
}

TEST(NetAccess, AddressesAreJoinedAndKeywordsEncoded) {
  EXPECT_EQ(TNetAccess::joinUrl(QStringLiteral("https://h/dl/"), QStringLiteral("kvt.rar")),
            QStringLiteral("https://h/dl/kvt.rar"));
  // The keyword is percent-encoded as UTF-8, with the space as %20 and & as %26, so it cannot
  // break the query.
  EXPECT_EQ(
      TNetAccess::helpSearchUrl(QStringLiteral("https://h/s?q="), QStringLiteral("闭合差 & 平差")),
      QStringLiteral("https://h/s?q=%E9%97%AD%E5%90%88%E5%B7%AE%20%26%20%E5%B9%B3%E5%B7%AE"));
}

TEST(Settings, GroupAndValueNamesMatchWithoutLetterCase) {
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("s.ini"));
  {
    QSettings s(ini, QSettings::IniFormat);
    s.setValue(QStringLiteral("Gps/Options/BlunderTimes"), 3);
  }
  TKvtSettings st(ini);
  const QString group = QString::fromStdString(moduleOptionsGroup("GPS"));
  EXPECT_TRUE(st.hasGroup(group));
  EXPECT_EQ(st.value(group, QStringLiteral("blunderTimes")).toInt(), 3);
  // A name that differs only in letter case updates the stored key in its original spelling rather
  // than adding a second key.
  st.setValue(group, QStringLiteral("BLUNDERTIMES"), 5);
  st.setValue(group, QStringLiteral("newValue"), 1);
  st.sync();
  QSettings s(ini, QSettings::IniFormat);
  EXPECT_EQ(s.value(QStringLiteral("Gps/Options/BlunderTimes")).toInt(), 5);
  EXPECT_EQ(s.value(QStringLiteral("Gps/Options/newValue")).toInt(), 1);
  s.beginGroup(QStringLiteral("Gps/Options"));
  // Exactly two keys means the differently cased write did not create a duplicate.
  EXPECT_EQ(s.childKeys().size(), 2);
  EXPECT_FALSE(st.hasGroup(QStringLiteral("XY/options")));
}
