#include "shell/ui/table_grid.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "table/table_exchange.h"
#include "shell/ui/options_dialog.h"
#include "shell/ui/veyer_form.h"
#ifdef HAVE_KVT_OFFICE
#include "office/table_office.h"
#endif

namespace kvt::shell {

static QString qs(const std::string& s) { return QString::fromStdString(s); }

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool endsWithNoCase(const std::string& s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (lowerAscii(s[s.size() - tail.size() + i]) != tail[i]) return false;
  return true;
}

// The text a number cell shows: its column's decimals, or its own digits.
QString numberText(const kvt::Value& v, std::optional<int> decimals) {
#ifdef HAVE_KVT_OFFICE
  return qs(kvt::office::exportText(v, decimals));
#else
  (void)decimals;
  return qs(kvt::valueToText(v));
#endif
}

// Widths in pixels: the narrowest and widest a fitted column gets, the swatch column's, and
// how many rows are measured (a long table is measured at its first rows).
constexpr int kMinColumnPx = 36;
constexpr int kMaxColumnPx = 420;
constexpr int kSwatchColumnPx = 44;
constexpr int kMeasuredRows = 2000;

}  // namespace

bool isColourField(const kvt::Field& field) {
  if (field.type != kvt::FieldType::Integer) return false;
  for (std::string_view tail : {"color", "colour", "clr"})
    if (endsWithNoCase(field.name, tail)) return true;
  return field.label.ends_with("颜色");
}

TTableModel::TTableModel(kvt::Table* table, QObject* parent) : QAbstractTableModel(parent) {
  setTable(table);
}

TTableModel::~TTableModel() = default;

void TTableModel::setTable(kvt::Table* table) {
  beginResetModel();
  sub_.reset();
  if (table)
    sub_ = kvt::TableSubscription(*table, [this](const kvt::TableEvent& e) { onEvent(e); });
  rebuildColumns();
  endResetModel();
}

void TTableModel::rebuildColumns() {
  columns_.clear();
  decimals_.clear();
  colour_.clear();
  const kvt::Table* t = table();
  if (!t) return;
  for (int i = 0; i < t->fieldCount(); ++i) {
    const kvt::Field& f = t->field(i);
    if (!f.visible) continue;
    columns_.push_back(i);
    const bool number = f.type == kvt::FieldType::Real || f.type == kvt::FieldType::Integer;
    decimals_.push_back(number && decimalsOf_ ? decimalsOf_(f.name) : std::nullopt);
    colour_.push_back(isColourField(f));
  }
}

void TTableModel::setColumnDecimals(ColumnDecimals decimals) {
  beginResetModel();
  decimalsOf_ = std::move(decimals);
  rebuildColumns();
  endResetModel();
}

std::optional<int> TTableModel::decimalsOfColumn(int column) const {
  return column >= 0 && column < static_cast<int>(decimals_.size())
             ? decimals_[static_cast<std::size_t>(column)]
             : std::nullopt;
}

bool TTableModel::isColourColumn(int column) const {
  return column >= 0 && column < static_cast<int>(colour_.size()) &&
         colour_[static_cast<std::size_t>(column)];
}

int TTableModel::fieldOfColumn(int column) const {
  return column >= 0 && column < static_cast<int>(columns_.size())
             ? columns_[static_cast<std::size_t>(column)]
             : -1;
}

int TTableModel::columnOfField(int field) const {
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (columns_[c] == field) return static_cast<int>(c);
  return -1;
}

void TTableModel::onEvent(const kvt::TableEvent& e) {
  switch (e.kind) {
    case kvt::TableEvent::BeginReset: beginResetModel(); break;
    case kvt::TableEvent::EndReset:
      rebuildColumns();
      endResetModel();
      break;
    case kvt::TableEvent::BeginInsert: beginInsertRows({}, e.first, e.last); break;
    case kvt::TableEvent::EndInsert: endInsertRows(); break;
    case kvt::TableEvent::BeginRemove: beginRemoveRows({}, e.first, e.last); break;
    case kvt::TableEvent::EndRemove: endRemoveRows(); break;
    case kvt::TableEvent::RowChanged:
      if (e.first >= 0 && !columns_.empty())
        emit dataChanged(index(e.first, 0), index(e.first, static_cast<int>(columns_.size()) - 1));
      break;
    case kvt::TableEvent::CurrentChanged: emit currentRowChanged(e.first); break;
    case kvt::TableEvent::FieldsChanged:
      beginResetModel();
      rebuildColumns();
      endResetModel();
      break;
  }
}

int TTableModel::rowCount(const QModelIndex& parent) const {
  const kvt::Table* t = table();
  return parent.isValid() || !t ? 0 : t->rowCount();
}

int TTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !table() ? 0 : static_cast<int>(columns_.size());
}

QVariant TTableModel::data(const QModelIndex& index, int role) const {
  const kvt::Table* table = this->table();
  if (!table || !index.isValid() || index.row() >= table->rowCount()) return {};
  const int f = fieldOfColumn(index.column());
  if (f < 0) return {};
  if (role == Qt::EditRole) return qs(table->cellText(index.row(), f));
  const kvt::FieldType type = table->field(f).type;
  if (isColourColumn(index.column())) {
    // A swatch instead of the 0x00BBGGRR number, which the tip and the editor still give.
    const kvt::Value& v = table->cell(index.row(), f);
    const std::int64_t* bgr = std::get_if<std::int64_t>(&v);
    if (!bgr) return role == Qt::DisplayRole ? QVariant(qs(kvt::valueToText(v))) : QVariant();
    const QColor c = colourFromBgr(static_cast<int>(*bgr & 0xFFFFFF));
    if (role == Qt::DecorationRole) return c;
    if (role == Qt::ToolTipRole)
      return QStringLiteral("颜色 %1（红%2 绿%3 蓝%4）")
          .arg(*bgr)
          .arg(c.red())
          .arg(c.green())
          .arg(c.blue());
    return {};
  }
  if (role == Qt::DisplayRole) {
    // A boolean shows as "是"/"否"; its stored and edited text stays "True"/"False".
    if (type == kvt::FieldType::Boolean) {
      const QString text = qs(table->cellText(index.row(), f));
      if (text == QLatin1String("True")) return QStringLiteral("是");
      if (text == QLatin1String("False")) return QStringLiteral("否");
      return text;
    }
    if (type == kvt::FieldType::Real || type == kvt::FieldType::Integer)
      return numberText(table->cell(index.row(), f), decimalsOfColumn(index.column()));
    return qs(table->cellText(index.row(), f));
  }
  if (role == Qt::TextAlignmentRole) {
    if (type == kvt::FieldType::Integer || type == kvt::FieldType::Real)
      return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

QVariant TTableModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (o == Qt::Vertical) return section + 1;
  const int f = fieldOfColumn(section);
  const kvt::Table* t = table();
  return f < 0 || !t ? QVariant() : QVariant(qs(t->field(f).caption()));
}

Qt::ItemFlags TTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool TTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  kvt::Table* t = table();
  if (!t || role != Qt::EditRole || !index.isValid()) return false;
  const int f = fieldOfColumn(index.column());
  if (f < 0) return false;
  try {
    t->setCellText(index.row(), f, value.toString().toStdString());
    return true;
  } catch (const std::exception& e) {
    emit editRefused(qs(e.what()));
    return false;
  }
}

// ---------------------------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new TTableModel(nullptr, this)) {
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  // A click on a column title sorts by that column, the direction alternating.
  horizontalHeader()->setSectionsClickable(true);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    kvt::Table* t = model_->table();
    if (!t) return;
    try {
      sortByTitle(*t, model_->fieldOfColumn(section));
    } catch (const std::exception& e) {
      emit model_->editRefused(QString::fromUtf8(e.what()));
    }
  });
  // Filled or grown tables get their columns fitted again.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { scheduleFit(); });
  // A window (or the user) that sizes the columns itself keeps its widths from then on.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { resetting_ = true; });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { resetting_ = false; });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
    if (!fitting_ && !resetting_) ownWidths_ = true;
  });
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { scheduleFit(); });
  connect(model_, &TTableModel::currentRowChanged, this, [this](int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    const int col = std::max(0, currentIndex().column());
    if (currentIndex().row() != row) setCurrentIndex(model_->index(row, col));
  });
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& cur) {
            kvt::Table* t = model_->table();
            if (t && cur.isValid() && t->recNo() != cur.row()) {
              try {
                t->moveTo(cur.row());
              } catch (const std::exception&) {}
            }
          });
}

void TDBGrid::setTable(kvt::Table* table) {
  model_->setTable(table);
  // A window may give a grid its table after the grid is shown (a project opened later).
  takeWindowDecimals();
  scheduleFit();
}

void TDBGrid::takeWindowDecimals() {
  // The module window the grid sits in knows its tables' decimals.
  if (ownDecimals_ || !model_->table()) return;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* form = qobject_cast<TVeyerForm*>(w)) {
      model_->setColumnDecimals(form->columnDecimals(*model_->table()));
      break;
    }
}

void TDBGrid::setColumnDecimals(TTableModel::ColumnDecimals decimals) {
  ownDecimals_ = true;
  model_->setColumnDecimals(std::move(decimals));
  scheduleFit();
}

void TDBGrid::showEvent(QShowEvent* e) {
  QTableView::showEvent(e);
  takeWindowDecimals();
  if (!ownWidths_) fitColumns();
}

void TDBGrid::scheduleFit() {
  if (fitPending_) return;
  fitPending_ = true;
  QTimer::singleShot(0, this, [this] {
    fitPending_ = false;
    if (!ownWidths_) fitColumns();
  });
}

void TDBGrid::fitColumns() {
  const QFontMetrics body(font());
  const QFontMetrics head(horizontalHeader()->font());
  const int rows = std::min(model_->rowCount(), kMeasuredRows);
  // Room for the cell margins and, in the title, the sort indicator.
  const int cellPad = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 10;
  const int headPad = cellPad + 12;
  for (int c = 0; c < model_->columnCount(); ++c) {
    // A title may run over several lines; the widest counts.
    int w = 0;
    const QString title = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    for (const QString& line : title.split(QLatin1Char('\n')))
      w = std::max(w, head.horizontalAdvance(line) + headPad);
    if (model_->isColourColumn(c)) {
      w = std::max(w, kSwatchColumnPx);
    } else {
      for (int r = 0; r < rows; ++r)
        w = std::max(w, body.horizontalAdvance(
                            model_->data(model_->index(r, c), Qt::DisplayRole).toString()) +
                            cellPad);
    }
    fitting_ = true;
    setColumnWidth(c, std::clamp(w, kMinColumnPx, kMaxColumnPx));
    fitting_ = false;
  }
}

std::vector<std::string> TDBGrid::columnNames() const {
  std::vector<std::string> names;
  kvt::Table* t = model_->table();
  for (int c = 0; c < model_->columnCount(); ++c)
    names.push_back(t->field(model_->fieldOfColumn(c)).name);
  return names;
}

int TDBGrid::selectedColumn() const {
  return currentIndex().isValid() ? currentIndex().column() : -1;
}
int TDBGrid::selectedRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

// ---------------------------------------------------------------------------------------

TRecordNavigator::TRecordNavigator(QWidget* parent) : QWidget(parent) {
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(1);
  auto make = [&](const QString& text, const QString& tip, auto op) {
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    lay->addWidget(b);
    connect(b, &QToolButton::clicked, this, [this, op] { run(op); });
    return b;
  };
  first_ =
      make(QStringLiteral("|◀"), QStringLiteral("第一条记录"), [](kvt::Table& t) { t.first(); });
  prior_ =
      make(QStringLiteral("◀"), QStringLiteral("上一条记录"), [](kvt::Table& t) { t.prior(); });
  next_ = make(QStringLiteral("▶"), QStringLiteral("下一条记录"), [](kvt::Table& t) { t.next(); });
  last_ =
      make(QStringLiteral("▶|"), QStringLiteral("最后一条记录"), [](kvt::Table& t) { t.last(); });
  append_ =
      make(QStringLiteral("+"), QStringLiteral("插入记录"), [](kvt::Table& t) { t.append(); });
  delete_ =
      make(QStringLiteral("−"), QStringLiteral("删除记录"), [](kvt::Table& t) { t.deleteRow(); });
  post_ = make(QStringLiteral("✓"), QStringLiteral("保存修改"), [](kvt::Table& t) { t.post(); });
  cancel_ =
      make(QStringLiteral("✗"), QStringLiteral("取消修改"), [](kvt::Table& t) { t.cancel(); });
  updateButtons();
}

TRecordNavigator::~TRecordNavigator() = default;

void TRecordNavigator::setTable(kvt::Table* table) {
  sub_.reset();
  if (table)
    sub_ = kvt::TableSubscription(*table, [this](const kvt::TableEvent& e) {
      if (e.kind == kvt::TableEvent::BeginReset || e.kind == kvt::TableEvent::BeginInsert ||
          e.kind == kvt::TableEvent::BeginRemove)
        return;
      updateButtons();
    });
  updateButtons();
}

void TRecordNavigator::run(const std::function<void(kvt::Table&)>& op) {
  kvt::Table* t = table();
  if (!t) return;
  try {
    op(*t);
  } catch (const std::exception& e) {
    emit failed(qs(e.what()));
  }
  updateButtons();
}

void TRecordNavigator::updateButtons() {
  const kvt::Table* t = table();
  const bool has = t != nullptr;
  const bool rows = has && t->rowCount() > 0;
  const bool editing = has && t->state() != kvt::Table::State::Browse;
  const int rec = has ? t->recNo() : -1;
  first_->setEnabled(rows && rec > 0);
  prior_->setEnabled(rows && rec > 0);
  next_->setEnabled(rows && rec < t->rowCount() - 1);
  last_->setEnabled(rows && rec < t->rowCount() - 1);
  append_->setEnabled(has && t->fieldCount() > 0);
  delete_->setEnabled(rows);
  post_->setEnabled(editing);
  cancel_->setEnabled(editing);
}

}  // namespace kvt::shell
