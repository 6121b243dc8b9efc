#include "shell/ui/table_grid.h"

#include "shell/table_exchange.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QToolButton>

namespace kvt::shell {

static QString qs(const std::string& s) { return QString::fromStdString(s); }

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
  const kvt::Table* t = table();
  if (!t) return;
  for (int i = 0; i < t->fieldCount(); ++i)
    if (t->field(i).visible) columns_.push_back(i);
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
  // A boolean shows as "是"/"否"; its stored and edited text stays "True"/"False".
  if (role == Qt::DisplayRole && table->field(f).type == kvt::FieldType::Boolean) {
    const QString text = qs(table->cellText(index.row(), f));
    if (text == QLatin1String("True")) return QStringLiteral("是");
    if (text == QLatin1String("False")) return QStringLiteral("否");
    return text;
  }
  if (role == Qt::DisplayRole || role == Qt::EditRole) return qs(table->cellText(index.row(), f));
  if (role == Qt::TextAlignmentRole) {
    const kvt::FieldType t = table->field(f).type;
    if (t == kvt::FieldType::Integer || t == kvt::FieldType::Real)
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

void TDBGrid::setTable(kvt::Table* table) { model_->setTable(table); }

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
