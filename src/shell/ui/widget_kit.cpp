#include "shell/ui/widget_kit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "shell/ui/veyer_form.h"

namespace kvt::shell {

namespace {

// The hint as a tool tip, with the shortcut after it when the row has one.
QString toolTipOf(const TCommand& row) {
  QString tip = row.hint;
  if (!row.shortcut.isEmpty()) {
    const QString key = row.shortcut.toString(QKeySequence::NativeText);
    tip = tip.isEmpty() ? key : tip + QStringLiteral(" (") + key + QLatin1Char(')');
  }
  return tip;
}

}  // namespace

void TWidgetKit::bind(QAbstractButton* b, const QString& id) const {
  const TCommand* row = form_->commandTable().find(id);
  if (!row) {
    b->setText(QStringLiteral("?") + id);
    b->setEnabled(false);
    return;
  }
  b->setText(row->caption);
  const QString tip = toolTipOf(*row);
  if (!tip.isEmpty()) {
    b->setToolTip(tip);
    b->setStatusTip(row->hint);
  }
  b->setObjectName(id);
  form_->adoptControl(b, id);
  TVeyerForm* form = form_;
  QObject::connect(b, &QAbstractButton::clicked, form, [form, id] { form->runOwnCommand(id); });
}

QPushButton* TWidgetKit::button(const QString& id, QWidget* parent) const {
  auto* b = new QPushButton(parent);
  b->setAutoDefault(false);
  bind(b, id);
  return b;
}

QToolButton* TWidgetKit::toolButton(const QString& id, QWidget* parent) const {
  auto* b = new QToolButton(parent);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bind(b, id);
  return b;
}

QCheckBox* TWidgetKit::checkBox(const QString& id, QWidget* parent) const {
  auto* b = new QCheckBox(parent);
  bind(b, id);
  // The box shows the row's state, never its own: a click runs the handler and the state is
  // read back from the row.
  if (const TCommand* row = form_->commandTable().find(id); row && row->checked)
    b->setChecked(row->checked());
  return b;
}

namespace {

// The caption of a field as its label, the editor its buddy, the hint on both.
QLabel* fieldLabel(const QString& caption, QWidget* editor, const QString& hint) {
  auto* label = new QLabel(caption);
  label->setTextFormat(Qt::PlainText);
  label->setBuddy(editor);
  if (!hint.isEmpty()) {
    editor->setToolTip(hint);
    label->setToolTip(hint);
  }
  return label;
}

}  // namespace

QLabel* TWidgetKit::field(QFormLayout* form, const QString& caption, QWidget* editor,
                          const QString& hint) {
  QLabel* label = fieldLabel(caption, editor, hint);
  form->addRow(label, editor);
  return label;
}

QLabel* TWidgetKit::field(QGridLayout* grid, int row, int column, const QString& caption,
                          QWidget* editor, const QString& hint) {
  QLabel* label = fieldLabel(caption, editor, hint);
  grid->addWidget(label, row, column);
  grid->addWidget(editor, row, column + 1);
  return label;
}

}  // namespace kvt::shell
