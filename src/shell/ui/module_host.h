// What a module window may ask of the workbench it lives in: the information pane, the current
// table, the options and settings, temporary files, file dialogs and questions, opening other
// windows and documents, and the office output. The main window implements it; module windows
// see the workbench only through it, so they never include the main window's header.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include "shell/app_options.h"

class QPlainTextEdit;

namespace kvt {
class Table;
}
namespace kvt::office {
class TOfficeSession;
}

namespace kvt::shell {

class TDBGrid;
class TKvtSettings;
class TVeyerForm;

class TModuleHost {
 public:
  enum Answer { answerYes, answerNo, answerCancel };

  // ---- information pane and status bar ----
  // Unless the pane is hidden: the text as one line in `colour`, a beep when asked.
  virtual void showinfo(const QString& text, const QColor& colour = Qt::black,
                        bool beep = false) = 0;
  virtual void showinfo(const QStringList& lines, const QColor& colour = Qt::black,
                        bool beep = false) = 0;
  // The pane itself (a window may accept drops on it).
  virtual QPlainTextEdit* runInfo() const = 0;
  // A passing message in the status bar.
  virtual void showStatus(const QString& text) = 0;

  // ---- current table ----
  // connect: the grid becomes the current table of the table commands and the record bar
  // (with `ownMenu` it gets the shared grid menu); disconnect: the reverse.
  virtual void setCurrentDBGrid(TDBGrid* grid, bool connect, bool ownMenu) = 0;
  virtual TDBGrid* currentGrid() const = 0;

  // ---- options and settings ----
  virtual const TappOptions& options() const = 0;
  virtual TKvtSettings& settings() = 0;

  // ---- temporary files: removed when the workbench closes ----
  virtual QString tempPath() const = 0;
  virtual void addTempFile(const QString& file) = 0;
  virtual bool isTempFile(const QString& file) const = 0;

  // ---- file dialogs and questions ----
  // Save dialog: starts in the active project's folder (else the last folder used) with
  // `suggested` (else the active project's name) and one filter per format; the extension of
  // the chosen format is added when none is typed. `preselect` picks a project filter entry.
  // Cancel gives an empty name.
  virtual QString getSaveFilename(const QString& title, const QString& suggested,
                                  const QString& defaultExt, int preselect = 0) = 0;
  virtual QString getOpenFilename(const QString& title, const QString& suggested,
                                  const QString& defaultExt) = 0;
  virtual int askYesNoCancel(const QString& question) = 0;
  virtual bool askYesNo(const QString& question) = 0;
  virtual void showMessage(const QString& text) = 0;

  // ---- windows ----
  virtual bool hasModule(int kind) const = 0;
  // Opens a file in the window its extension picks (or activates the window that has it
  // open); null when no window took it.
  virtual TVeyerForm* openItemPrj(const QString& fileName) = 0;
  // A new window of `kind` on `fileName` (empty: a new project).
  virtual TVeyerForm* openItems(int kind, const QString& fileName) = 0;
  virtual QList<TVeyerForm*> moduleForms() const = 0;
  // A window's caption, file or commands changed: the workbench shows them when it is the
  // active window.
  virtual void formChanged(TVeyerForm* form) = 0;
  // A closing window hands over its project file (to the top of the history).
  virtual void minusForm(TVeyerForm* closing, const QString& fileName) = 0;

  // ---- documents and tables ----
  // Opens a written document with the desktop's program; false when none opened it.
  virtual bool openDocument(const QString& file) = 0;
  // Reads one table in the table file form into `into`; false with a reason when it cannot.
  virtual bool loadTable(const QString& file, kvt::Table& into, QString* why) = 0;
  // The office output for one export: a new document each time when the options ask for it,
  // unnamed documents in the office folder.
  virtual kvt::office::TOfficeSession& officeSession() = 0;
  // The folder of documents the user did not name.
  virtual QString officeDir() const = 0;
  virtual void exportGridToExcel(TDBGrid* grid) = 0;
  virtual void exportGridToWord(TDBGrid* grid) = 0;
  // Report lines to the current document (after a page break when asked); false on failure.
  virtual bool linesToWord(const QStringList& lines, bool pageBreak) = 0;

  // A library's or the system's own text as it may follow a Chinese message: in brackets;
  // empty for an empty text.
  static QString libraryReason(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? QString() : QStringLiteral("（") + t + QStringLiteral("）");
  }

 protected:
  ~TModuleHost() = default;
};

}  // namespace kvt::shell
