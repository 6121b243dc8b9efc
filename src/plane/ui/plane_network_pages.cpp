// The plane window's network page "网形数据" (the network editor, the observation table
// ADO_Raw with its filters) and its station tree page "测站".
#include <QPushButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "plane/ui/plane_form.h"
#include "plane/ui/plane_form_parts.h"
#include "shell/ui/module_host.h"
#include "shell/ui/table_grid.h"
#include "shell/ui/widget_kit.h"

namespace kvt::plane {

using namespace parts;
using kvt::shell::TDBGrid;

namespace {

// The station and target columns of ADO_Raw offer the names of the table as choices.
class TrawNameDelegate : public TplaneCellDelegate {
 public:
  // The name supplier is kept, not its result, so each new editor asks it again and offers the
  // names the table holds at that moment.
  TrawNameDelegate(std::function<QStringList()> names, QObject* parent)
      : TplaneCellDelegate(parent), names_(std::move(names)) {}
  // Only the fields named "stn" and "aim" get an editable list of names; any other column, a model
  // that is not a TTableModel, a model without a table or a column without a field gets the base
  // delegate's editor.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    const auto* model = qobject_cast<const kvt::shell::TTableModel*>(index.model());
    const int f = model ? model->fieldOfColumn(index.column()) : -1;
    if (!model || !model->table() || f < 0 ||
        (!sameText(model->table()->field(f).name, "stn") &&
         !sameText(model->table()->field(f).name, "aim")))
      return TplaneCellDelegate::createEditor(parent, option, index);
    auto* c = new QComboBox(parent);
    // Editable, so a name not yet in the table can be typed instead of chosen.
    c->setEditable(true);
    c->addItems(names_());
    return c;
  }
  // The list shows the cell's edit-role text even when that text is not one of its choices;
  // editors made by the base delegate are filled by it.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* c = qobject_cast<QComboBox*>(editor))
      c->setCurrentText(index.data(Qt::EditRole).toString());
    else
      TplaneCellDelegate::setEditorData(editor, index);
  }
  // The typed or chosen text goes back as the edit-role value, whether or not it is among the
  // choices.
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    if (auto* c = qobject_cast<QComboBox*>(editor))
      model->setData(index, c->currentText(), Qt::EditRole);
    else
      TplaneCellDelegate::setModelData(editor, model, index);
  }

 private:
  std::function<QStringList()> names_;
};

}  // namespace

// Builds three panes in a splitter: the editor with its tools on the left, the two conversion
// buttons in the middle and the filters above the ADO_Raw grid on the right. The member widgets
// made here are the ones the other methods of this page read.
QWidget* Tpmainform::buildNetPage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* split = new QSplitter(Qt::Horizontal);
  auto* left = new QWidget;
  auto* ll = new QVBoxLayout(left);
  auto* tools = new QGridLayout;
  tools->addWidget(kit.button(QStringLiteral("plane.openLines")), 0, 0);
  tools->addWidget(kit.button(QStringLiteral("plane.saveLines")), 0, 1);
  tools->addWidget(kit.button(QStringLiteral("plane.pasteLines")), 0, 2);
  tools->addWidget(kit.button(QStringLiteral("plane.checkLines")), 1, 0);
  tools->addWidget(kit.button(QStringLiteral("plane.onePoint")), 1, 1);
  autoInput_ = new QCheckBox(QStringLiteral("自动输入"));
  tools->addWidget(autoInput_, 1, 2);
  tools->addWidget(kit.button(QStringLiteral("plane.traverse")), 2, 0);
  ll->addLayout(tools);
  netEdit_ = new QPlainTextEdit;
  netEdit_->setPlaceholderText(QStringLiteral("网形文件可以直接编辑、打开、保存"));
  netEdit_->setToolTip(QStringLiteral("网形文件可以直接编辑、打开、保存"));
  netEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The editor's events pass through this form's eventFilter before the editor handles them.
  netEdit_->installEventFilter(this);
  connect(netEdit_, &QPlainTextEdit::textChanged, this, [this] { changed(); });
  connect(netEdit_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    // blockNumber counts from 0, so the first line shows as 行1.
    lineLabel_->setText(QStringLiteral("行：行%1").arg(netEdit_->textCursor().blockNumber() + 1));
  });
  ll->addWidget(netEdit_, 1);
  lineLabel_ = new QLabel(QStringLiteral("行："));
  ll->addWidget(lineLabel_);
  split->addWidget(left);

  auto* mid = new QWidget;
  auto* ml = new QVBoxLayout(mid);
  ml->addStretch(1);
  ml->addWidget(kit.button(QStringLiteral("plane.textToTable")));
  ml->addWidget(kit.button(QStringLiteral("plane.tableToText")));
  ml->addStretch(1);
  mid->setMaximumWidth(60);
  split->addWidget(mid);

  auto* right = new QWidget;
  auto* rl = new QVBoxLayout(right);
  auto* fl = new QHBoxLayout;
  stnFilter_ = new QComboBox;
  aimFilter_ = new QComboBox;
  // Each filter starts with the kAllRows entry, which setStationFilter treats as no scrolling.
  stnFilter_->addItem(QString::fromUtf8(kAllRows));
  aimFilter_->addItem(QString::fromUtf8(kAllRows));
  scrollTo_ = new QCheckBox(QStringLiteral("滚动到"));
  fl->addWidget(new QLabel(QStringLiteral("测站")));
  fl->addWidget(stnFilter_, 1);
  fl->addWidget(new QLabel(QStringLiteral("方向点")));
  fl->addWidget(aimFilter_, 1);
  fl->addWidget(scrollTo_);
  fl->addWidget(kit.button(QStringLiteral("plane.importDistances")));
  rl->addLayout(fl);
  // activated comes only from the user's choice, so the setCurrentText calls in the dataChanged
  // handler below do not filter the table again.
  connect(stnFilter_, &QComboBox::activated, this,
          [this](int i) { setStationFilter(stnFilter_->itemText(i)); });
  connect(aimFilter_, &QComboBox::activated, this,
          [this](int i) { setTargetFilter(aimFilter_->itemText(i)); });
  rawGrid_ = makeGrid(&dm_->Raw);
  rawGrid_->setItemDelegate(new TrawNameDelegate(
      [this] {
        // The choices are the union of station and target names, with duplicates removed and
        // sorted without regard to case: stations {B, a} and targets {a, C} give a, B, C.
        const rawFilterNames n = dm_->rawNames();
        QStringList all = toQ(n.stations) + toQ(n.targets);
        all.removeDuplicates();
        all.sort(Qt::CaseInsensitive);
        return all;
      },
      rawGrid_));
  // After every change the filter lists follow the table.
  connect(rawGrid_->model(), &QAbstractItemModel::dataChanged, this, [this] {
    // fillFilters clears both boxes, so the shown texts are saved first and chosen again
    // afterwards. A name that is gone leaves the box on its first entry, kAllRows.
    const QString s = stnFilter_->currentText(), a = aimFilter_->currentText();
    fillFilters(dm_->rawNames());
    stnFilter_->setCurrentText(s);
    aimFilter_->setCurrentText(a);
  });
  rl->addWidget(rawGrid_, 1);
  split->addWidget(right);
  // Index 0 is the left pane and 2 the right, so they share extra width while the middle pane
  // keeps its size.
  split->setStretchFactor(0, 1);
  split->setStretchFactor(2, 1);
  return split;
}

// zeroStart_ holds the dms value that zeroTreeStation reads, and withErrors_ the choice that
// exportTree reads.
QWidget* Tpmainform::buildTreePage() {
  const kvt::shell::TWidgetKit kit(this);
  auto* w = new QWidget;
  auto* lay = new QHBoxLayout(w);
  tree_ = new QTreeWidget;
  tree_->setHeaderLabel(QStringLiteral("测站"));
  lay->addWidget(tree_, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(kit.button(QStringLiteral("plane.treeImport")));
  auto* ml = new QHBoxLayout;
  for (const char* id : {"plane.treeFirst", "plane.treeUp", "plane.treeDown", "plane.treeLast"})
    ml->addWidget(kit.button(QString::fromLatin1(id)));
  side->addLayout(ml);
  side->addWidget(new QLabel(QStringLiteral("指定归零方向的方向值(dms)")));
  zeroStart_ = new QLineEdit(QStringLiteral("0"));
  side->addWidget(zeroStart_);
  side->addWidget(kit.button(QStringLiteral("plane.treeZero")));
  withErrors_ = new QCheckBox(QStringLiteral("含观测误差"));
  side->addWidget(withErrors_);
  side->addWidget(kit.button(QStringLiteral("plane.treeExport")));
  side->addStretch(1);
  lay->addLayout(side);
  return w;
}

void Tpmainform::openObservationFile() {
  if (!host()) return;
  const QString f = host()->getOpenFilename(QStringLiteral("打开平面边角网观测数据"), QString(),
                                            QStringLiteral(".in2"));
  if (f.isEmpty()) return;
  try {
    // readTextLines runs before setEditorLines, so a file that cannot be read leaves the editor as
    // it was and its message goes to the pane as an error.
    setEditorLines(readTextLines(ss(f)));
    changed();
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
  }
}

void Tpmainform::saveObservationFile() {
  if (!host()) return;
  const QString f = host()->getSaveFilename(QStringLiteral("保存平面边角网观测数据"), QString(),
                                            QStringLiteral(".in2"));
  if (f.isEmpty()) return;
  try {
    std::string text;
    // Every line, the last one included, ends with CR LF.
    for (const auto& l : editorLines()) text += l + "\r\n";
    writeFileAtomic(ss(f), text);
  } catch (const std::exception& e) {
    report(QStringList{qs(e.what())}, true);
  }
}

void Tpmainform::pasteObservations() {
  const QString t = QApplication::clipboard()->text();
  if (t.isEmpty()) return;
  // appendPlainText adds the clipboard text as new paragraphs after the existing text, so nothing
  // is replaced.
  netEdit_->appendPlainText(t);
  changed();
}

void Tpmainform::importDistances() {
  std::vector<std::string> lines;
  // Any run of CR and LF separates lines, so "a\r\n\r\nb" gives "a" and "b". Blank or
  // whitespace-only lines are dropped, but the kept lines are not trimmed.
  for (const auto& l :
       QApplication::clipboard()->text().split(QRegularExpression(QStringLiteral("[\r\n]+"))))
    if (!l.trimmed().isEmpty()) lines.push_back(ss(l));
  const int n = dm_->importDistances(lines);
  // The filters are rebuilt because the imported distances can bring new names.
  fillFilters(dm_->rawNames());
  report(QStringList{QStringLiteral("导入距离观测值%1个。").arg(n)});
}

void Tpmainform::fillFilters(const rawFilterNames& names) {
  // Both boxes are rebuilt the same way: kAllRows first, then the names in the order given.
  for (auto [box, list] : {std::pair{stnFilter_, &names.stations}, {aimFilter_, &names.targets}}) {
    box->clear();
    box->addItem(QString::fromUtf8(kAllRows));
    for (const auto& n : *list) box->addItem(qs(n));
  }
}

// Builds the levels station > target > observation, with one error node under each observation.
// Observations of the same target share one target node, and target nodes keep the order in which
// each target first appears.
void Tpmainform::fillTree(const stationNet& net) {
  tree_->clear();
  for (const auto& st : net.stations) {
    auto* s = new QTreeWidgetItem(tree_, {qs(st.name)});
    std::map<std::string, QTreeWidgetItem*> targets;
    for (std::size_t k = 0; k < st.obs.size(); ++k) {
      const stationObservation& o = st.obs[k];
      // The reference starts null for a new target, so only its first observation creates the
      // node.
      QTreeWidgetItem*& t = targets[o.target];
      if (!t) t = new QTreeWidgetItem(s, {qs(o.target)});
      auto* n = new QTreeWidgetItem(t, {qs(observationNodeText(o))});
      // The index into st.obs lets zeroTreeStation find the observation the selected node stands
      // for.
      n->setData(0, Qt::UserRole, static_cast<int>(k));
      new QTreeWidgetItem(n, {qs(errorNodeText(o))});
    }
  }
  tree_->expandAll();
}

void Tpmainform::textToTable() {
  std::optional<TinputError> err;
  // The names come back from the conversion and refill the filters; an input error is shown in the
  // pane and does not stop the refill or the column fit.
  const rawFilterNames names = dm_->textToRaw(editorLines(), &err);
  fillFilters(names);
  if (err) report(QStringList{qs(inputErrorText(*err, inputTextPlace::pane))}, true);
  rawGrid_->resizeColumnsToContents();
  changed();
}

void Tpmainform::tableToText() {
  std::vector<planePaneLine> pane;
  const std::vector<std::string> text = dm_->rawToText(editorLines(), pane);
  for (const auto& p : pane)
    if (host()) host()->showinfo(qs(p.text), p.red ? QColor(Qt::red) : QColor(Qt::black));
  setEditorLines(text);
  changed();
}

void Tpmainform::checkDataLines() {
  std::vector<std::string> messages;
  const std::vector<std::string> tidy = tidyDataLines(editorLines(), messages);
  // The editor takes the tidied lines even when no message was produced.
  setEditorLines(tidy);
  if (!messages.empty())
    report(messages, true);
  else
    report(QStringList{QStringLiteral("没有发现错误的数据行。")});
}

void Tpmainform::addOnePointOneDirection() {
  const std::vector<std::string> before = editorLines();
  const std::vector<std::string> after = onePointOneDirection(before);
  // Unchanged text leaves the editor and its cursor alone.
  if (after != before) setEditorLines(after);
}

void Tpmainform::importTree() {
  // The tree works on treeNet_, a copy read from the editor; later moves and zeroing change only
  // that copy and the tree.
  treeNet_ = readStationNet(editorLines());
  fillTree(treeNet_);
}

void Tpmainform::moveTreeStation(int how) {
  QTreeWidgetItem* it = tree_->currentItem();
  while (it && it->parent()) it = it->parent();
  if (!it) return;
  // moveStation returns the station's new index, so the station stays selected after the tree is
  // rebuilt.
  const int to = moveStation(treeNet_, tree_->indexOfTopLevelItem(it), how);
  fillTree(treeNet_);
  tree_->setCurrentItem(tree_->topLevelItem(to));
}

bool Tpmainform::zeroTreeStation() {
  QTreeWidgetItem* it = tree_->currentItem();
  // The selected node must be an observation node (station > target > observation).
  const bool obsNode =
      it && it->parent() && it->parent()->parent() && !it->parent()->parent()->parent();
  int station = -1, obs = -1;
  if (obsNode) {
    station = tree_->indexOfTopLevelItem(it->parent()->parent());
    obs = it->data(0, Qt::UserRole).toInt();
  }
  // The message starts as kNotDirectionNode, which is what gets reported when no observation node
  // is selected.
  std::string error = kNotDirectionNode;
  std::vector<std::string> pane;
  double start = 0;
  tryTxtToFloat(ss(zeroStart_->text()), start);
  // The short circuit keeps a station of -1 from being used as an index.
  if (station < 0 || !zeroToDirection(treeNet_.stations[static_cast<std::size_t>(station)], obs,
                                      start, pane, error)) {
    // The failure goes both to the pane and to the host's message.
    report(QStringList{qs(error)}, true);
    if (host()) host()->showMessage(qs(error));
    return false;
  }
  // On success the pane lines are reported and the tree is rebuilt to show the new values.
  report(pane);
  fillTree(treeNet_);
  return true;
}

void Tpmainform::exportTree() { report(exportStations(treeNet_, withErrors_->isChecked())); }

void Tpmainform::setStationFilter(const QString& name) {
  // The table is filtered first; scrolling happens only when 滚动到 is checked and a single station
  // is chosen.
  dm_->filterRawByStation(ss(name));
  if (!scrollTo_->isChecked() || name == QString::fromUtf8(kAllRows)) return;
  const auto block = TPDM::stationBlock(editorLines(), ss(name));
  if (!block) return;
  QTextCursor c(netEdit_->document()->findBlockByNumber(block->first));
  const QTextBlock end = netEdit_->document()->findBlockByNumber(block->second - 1);
  // length() includes the block's separator, so subtracting 1 ends the selection at the last
  // character of that line's text.
  c.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
  netEdit_->setTextCursor(c);
  netEdit_->ensureCursorVisible();
}

// Filtering by target changes only the table and never scrolls the editor.
void Tpmainform::setTargetFilter(const QString& name) { dm_->filterRawByTarget(ss(name)); }
}  // namespace kvt::plane
