// The shell's main window offscreen in a temporary folder with the plane module registered,
// 1280×800 and shown: questions are answered "no" and messages are kept in `messages`.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "plane/ui/plane_form.h"
#include "shell/module_kinds.h"
#include "shell/ui/main_form.h"

namespace kvt::plane::test {

class PlaneWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    main = std::make_unique<shell::TMainForm>(shell::TShellPaths{
        dir.filePath(QStringLiteral("kvt.ini")), dir.filePath(QStringLiteral("data"))});
    main->hooks().questionHook = [](const QString&) {
      return static_cast<int>(shell::TMainForm::answerNo);
    };
    main->hooks().messageHook = [this](const QString& m) { messages << m; };
    main->registerModule(shell::kindPlane, [](shell::TMainForm* m) { return new Tpmainform(m); });
    main->resize(1280, 800);
    main->show();
  }
  void TearDown() override {
    main->close();
    main.reset();
  }
  // A new empty plane window, made the active one.
  Tpmainform* newWindow() {
    main->openItems(shell::kindPlane, {});
    auto* f = qobject_cast<Tpmainform*>(main->activeForm());
    if (f) QApplication::processEvents();
    return f;
  }

  QTemporaryDir dir;
  std::unique_ptr<shell::TMainForm> main;
  QStringList messages;
};

}  // namespace kvt::plane::test
