// A main window with its own settings file and data folder, dialogs answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <deque>
#include <memory>

#include "shell/module_kinds.h"
#include "shell/ui/main_form.h"
#include "shell/ui/veyer_form.h"

namespace kvt::shell::test {

// A network window standing in for the module windows other folders provide.
class TestNetForm : public TnetAdjustForm {
 public:
  // The kind is passed in so one class can stand for every module.
  TestNetForm(TMainForm* m, int kind) : TnetAdjustForm(m), kind_(kind) {}
  int moduleKind() const override { return kind_; }
  // Opening records the name and reports the file through putSavingStatus, as a save does.
  void initialForm(const QString& f) override {
    opened = f;
    putSavingStatus(f, QStringLiteral("项目"), true);
  }
  void saveContent(const QString& f) override {
    ++saves;
    putSavingStatus(f, QStringLiteral("项目"), true);
  }
  void saveContentAs() override { ++saveAsCalls; }
  void adjustNet() override { ++adjustCalls; }
  QList<QMenu*> moduleMenus() const override { return {ownMenu}; }
  // Parented to the form, so the menu is deleted with it.
  QMenu* ownMenu = new QMenu(QStringLiteral("线路"), const_cast<TestNetForm*>(this));

  QString opened;
  int saves = 0;
  int saveAsCalls = 0;
  int adjustCalls = 0;
  bool closing = false;

 protected:
  void formClosing() override { closing = true; }

 private:
  int kind_;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    main = makeMain();
  }
  void TearDown() override {
    if (main) {
      // Any question asked while closing gets No without taking queued answers.
      main->hooks().questionHook = [](const QString&) { return TMainForm::answerNo; };
      main->close();
      main.reset();
    }
  }

  std::unique_ptr<TMainForm> makeMain() {
    TShellPaths p{dir.filePath(QStringLiteral("kvt.ini")), dir.filePath(QStringLiteral("data"))};
    auto m = std::make_unique<TMainForm>(p);
    // Every question is recorded; queued answers are used in order, and No once the queue is
    // empty.
    m->hooks().questionHook = [this](const QString& q) {
      questions.push_back(q);
      if (answers.empty()) return static_cast<int>(TMainForm::answerNo);
      const int a = answers.front();
      answers.pop_front();
      return a;
    };
    // The dialog returns dialogFile, empty unless the test set it, and keeps what it proposed.
    m->hooks().fileDialogHook = [this](const QString&, const QString& proposal, const QString&,
                                       bool, int*) {
      dialogProposal = proposal;
      return dialogFile;
    };
    m->hooks().messageHook = [this](const QString& t) { messages.push_back(t); };
    m->resize(1000, 700);
    m->show();
    return m;
  }

  void registerTestKinds() {
    // Breakthrough and tools kinds stay unregistered.
    for (int k : {kindGPS, kindPlane, kindLevel, kindRoad, kindSection, kindMap})
      main->registerModule(k, [k](TMainForm* m) { return new TestNetForm(m, k); });
  }

  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }

  // processEvents does not deliver deferred deletes, so they are sent explicitly; three rounds let
  // a deletion's follow-up events run too.
  static void settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  QString paneText() const { return main->runInfo()->toPlainText(); }

  QTemporaryDir dir;
  std::unique_ptr<TMainForm> main;
  std::deque<int> answers;
  std::vector<QString> questions;
  std::vector<QString> messages;
  QString dialogFile;
  QString dialogProposal;  // what the last file dialog offered
};

}  // namespace kvt::shell::test
