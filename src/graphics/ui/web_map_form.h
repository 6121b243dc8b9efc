// The web-map window "百度地图": the generated map page as editable text (page "HTML") and the
// page shown in the system browser (page "地图"). The page is written to a temporary file that
// the browser opens; "刷新" on the page "HTML" shows the edited text again, on the page "地图"
// it opens the address typed in the address bar (shown and hidden by the pop-up item "地址栏").
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace kvt::graphics {

class TwebMapForm : public QWidget {
  Q_OBJECT
 public:
  // `tempDir`: the folder of the page file (the run's temporary folder); the file is kept
  // for the run and its name given to `keepFile` so that it is removed at the end.
  TwebMapForm(const QString& page, const QString& tempDir,
              std::function<void(const QString&)> keepFile, QWidget* parent = nullptr);

  // Writes the page text to the page file and opens it in the system browser. False (with
  // the reason in `problem`) when the file cannot be written or the browser not started.
  bool showPage();
  // "刷新".
  void refresh();

  QPlainTextEdit* htmlBox() const { return html_; }
  QLineEdit* addressBar() const { return address_; }
  QTabWidget* pages() const { return pages_; }
  QString pageFile() const { return file_; }
  QString problem() const { return problem_; }

  // Opens an address in the system browser (QDesktopServices) unless replaced (tests).
  static std::function<bool(const QUrl&)> openUrlHook;

 private:
  bool open(const QUrl& url);

  QTabWidget* pages_ = nullptr;
  QPlainTextEdit* html_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLabel* mapNote_ = nullptr;
  QString tempDir_;
  std::function<void(const QString&)> keepFile_;
  QString file_;
  QString problem_;
};

}  // namespace kvt::graphics
