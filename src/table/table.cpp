/*
 * Keeps a table's rows twice. rows_ owns the stored rows in ascending seq order, and view_ points
 * to those passing the filter, sorted by the sort keys with seq breaking ties. cur_ is an index
 * into view_. In the Edit and Insert states the current row's values live in buf_ until post
 * writes them back, and placeRow then moves that one row to its place in the view. Changes to
 * structure, sort or filter rebuild the whole view between BeginReset and EndReset. Navigation and
 * search first post any pending edit through checkBrowse. beginUpdate and endUpdate silence
 * notifications and put off ordering until the outermost end.
 */
#include "table/table.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

namespace {

// Compares byte by byte with ASCII letters folded, and on a common prefix the shorter text comes
// first: "abc" against "ABD" gives -1, "ab" against "abc" gives -1.
int compareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(asciiLower(a[i]));
    const unsigned char cb = static_cast<unsigned char>(asciiLower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

bool startsWith(std::string_view s, std::string_view prefix, bool noCase) {
  if (prefix.size() > s.size()) return false;
  return noCase ? sameText(s.substr(0, prefix.size()), prefix)
                : s.substr(0, prefix.size()) == prefix;
}

// Orders two values of one field: null first, then by value; texts without regard to ASCII
// letter case first, exactly after that.
int compareValues(const Value& a, const Value& b) {
  // When the alternatives differ, null comes first, then integer and real are compared as doubles
  // (integer 2 against 2.5 gives -1), and any other mix orders by variant index.
  if (a.index() != b.index()) {
    if (kvt::isNull(a)) return -1;
    if (kvt::isNull(b)) return 1;
    const bool an = std::holds_alternative<std::int64_t>(a) || std::holds_alternative<double>(a);
    const bool bn = std::holds_alternative<std::int64_t>(b) || std::holds_alternative<double>(b);
    if (an && bn) {
      const double x = std::holds_alternative<double>(a)
                           ? std::get<double>(a)
                           : static_cast<double>(std::get<std::int64_t>(a));
      const double y = std::holds_alternative<double>(b)
                           ? std::get<double>(b)
                           : static_cast<double>(std::get<std::int64_t>(b));
      return x < y ? -1 : (y < x ? 1 : 0);
    }
    return a.index() < b.index() ? -1 : 1;
  }
  // The cases follow the variant index: null, text, integer, real, boolean, and date-time last.
  switch (a.index()) {
    case 0: return 0;
    case 1: {
      const auto& x = std::get<std::string>(a);
      const auto& y = std::get<std::string>(b);
      // Texts that differ only in letter case fall back to exact byte order, which keeps the order
      // total: "a" against "A" gives 1.
      if (int c = compareNoCase(x, y)) return c;
      return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
    }
    case 2: {
      const auto x = std::get<std::int64_t>(a), y = std::get<std::int64_t>(b);
      return x < y ? -1 : (y < x ? 1 : 0);
    }
    case 3: {
      const double x = std::get<double>(a), y = std::get<double>(b);
      // NaN equals NaN and sorts before every other number, which keeps the ordering usable by
      // std::sort.
      if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) == std::isnan(y) ? 0 : (std::isnan(x) ? -1 : 1);
      return x < y ? -1 : (y < x ? 1 : 0);
    }
    case 4: return static_cast<int>(std::get<bool>(a)) - static_cast<int>(std::get<bool>(b));
    default: {
      const auto x = std::get<DateTime>(a), y = std::get<DateTime>(b);
      return x < y ? -1 : (y < x ? 1 : 0);
    }
  }
}

// Splits on ";" or ",", trims each name and drops empty ones: "a; ,b" gives {"a", "b"}.
std::vector<std::string> splitNames(std::string_view names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= names.size(); ++i) {
    if (i == names.size() || names[i] == ';' || names[i] == ',') {
      std::string n = trim(names.substr(start, i - start));
      if (!n.empty()) out.push_back(std::move(n));
      start = i + 1;
    }
  }
  return out;
}

}  // namespace

Field stringField(std::string name, int size, std::string label) {
  return Field{std::move(name), FieldType::String, size, std::move(label)};
}
Field integerField(std::string name, std::string label) {
  return Field{std::move(name), FieldType::Integer, 0, std::move(label)};
}
Field realField(std::string name, std::string label) {
  return Field{std::move(name), FieldType::Real, 0, std::move(label)};
}
Field boolField(std::string name, std::string label) {
  return Field{std::move(name), FieldType::Boolean, 0, std::move(label)};
}
Field dateTimeField(std::string name, std::string label) {
  return Field{std::move(name), FieldType::DateTime, 0, std::move(label)};
}

// ---------------------------------------------------------------------------------------------
// RowRef

const Value& RowRef::value(int field) const {
  if (field < 0 || field >= static_cast<int>(values_.size())) throw TableError("字段序号超出范围");
  return values_[static_cast<std::size_t>(field)];
}

const Value& RowRef::value(std::string_view fieldName) const {
  const int f = table_.fieldIndex(fieldName);
  if (f < 0) throw TableError("表 " + table_.name() + " 没有字段 " + std::string(fieldName));
  return value(f);
}

// ---------------------------------------------------------------------------------------------
// Table: construction and structure

Table::Table(std::string name) : name_(std::move(name)) {}

Table::Table(std::string name, std::vector<Field> fields) : name_(std::move(name)) {
  setFields(std::move(fields));
}

// The copy gets no listeners, because copyContentsFrom copies neither listeners_ nor lifetime_.
Table::Table(const Table& other) { copyContentsFrom(other); }

// The Row objects keep their heap addresses when rows_ is moved, so the pointers moved along in
// view_ stay valid. Listeners stay with the source.
Table::Table(Table&& other) noexcept
    : name_(std::move(other.name_)),
      fields_(std::move(other.fields_)),
      rows_(std::move(other.rows_)),
      view_(std::move(other.view_)),
      nextSeq_(other.nextSeq_),
      cur_(other.cur_),
      eof_(other.eof_),
      bof_(other.bof_),
      state_(other.state_),
      buf_(std::move(other.buf_)),
      sortText_(std::move(other.sortText_)),
      sortKeys_(std::move(other.sortKeys_)),
      filterLabel_(std::move(other.filterLabel_)),
      filter_(std::move(other.filter_)),
      filtered_(other.filtered_) {
  // The source is left with no rows and no current row, in the Browse state.
  other.rows_.clear();
  other.view_.clear();
  other.buf_.clear();
  other.cur_ = -1;
  other.eof_ = other.bof_ = true;
  other.state_ = State::Browse;
}

Table::~Table() = default;

// The rows are left out. Sort and filter are copied only after construction, because setFields
// clears them.
Table Table::cloneStructure() const {
  Table t(name_, fields_);
  t.sortText_ = sortText_;
  t.sortKeys_ = sortKeys_;
  t.filterLabel_ = filterLabel_;
  t.filter_ = filter_;
  t.filtered_ = filtered_;
  return t;
}

void Table::copyContentsFrom(const Table& other) {
  name_ = other.name_;
  fields_ = other.fields_;
  rows_.clear();
  // A row that is still being inserted is not copied. A row in Edit is copied with its stored
  // values, because buf_ is not copied.
  const Row* pending = other.state_ == State::Insert && other.cur_ >= 0
                           ? other.view_[static_cast<std::size_t>(other.cur_)]
                           : nullptr;
  for (const auto& r : other.rows_) {
    if (r.get() == pending) continue;
    rows_.push_back(std::make_unique<Row>(*r));
  }
  nextSeq_ = other.nextSeq_;
  sortText_ = other.sortText_;
  sortKeys_ = other.sortKeys_;
  filterLabel_ = other.filterLabel_;
  filter_ = other.filter_;
  filtered_ = other.filtered_;
  state_ = State::Browse;
  buf_.clear();
  cur_ = -1;
  rebuildView();
  // The current position is kept and clamped to the new view.
  if (!view_.empty()) cur_ = std::clamp(other.cur_, 0, rowCount() - 1);
  eof_ = bof_ = view_.empty();
}

const Field& Table::field(int index) const {
  if (index < 0 || index >= fieldCount()) throw TableError("字段序号超出范围");
  return fields_[static_cast<std::size_t>(index)];
}

const Field& Table::field(std::string_view name) const {
  return fields_[static_cast<std::size_t>(requireField(name))];
}

int Table::fieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (sameText(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

int Table::requireField(std::string_view name) const {
  const int f = fieldIndex(name);
  if (f < 0) throw TableError("表 " + name_ + " 没有字段 " + std::string(name));
  return f;
}

// Any pending edit is posted before the field is added, so buf_ never has fewer values than there
// are fields. Every stored row gets a null value for the new field.
int Table::addField(Field f) {
  if (trim(f.name).empty()) throw TableError("字段名不能为空");
  if (hasField(f.name)) throw TableError("表 " + name_ + " 已有字段 " + f.name);
  checkBrowse();
  if (f.size < 0) f.size = 0;
  notify(TableEvent::BeginReset);
  fields_.push_back(std::move(f));
  for (auto& r : rows_) r->values.emplace_back();
  notify(TableEvent::EndReset);
  return fieldCount() - 1;
}

// All names are checked (empty, or duplicated ignoring case) before anything changes. Rows, sort
// and filter are then dropped, while nextSeq_ keeps counting.
void Table::setFields(std::vector<Field> fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (trim(fields[i].name).empty()) throw TableError("字段名不能为空");
    for (std::size_t j = 0; j < i; ++j)
      if (sameText(fields[i].name, fields[j].name))
        throw TableError("字段名重复: " + fields[i].name);
    if (fields[i].size < 0) fields[i].size = 0;
  }
  notify(TableEvent::BeginReset);
  state_ = State::Browse;
  buf_.clear();
  fields_ = std::move(fields);
  rows_.clear();
  view_.clear();
  sortText_.clear();
  sortKeys_.clear();
  filterLabel_.clear();
  filter_ = nullptr;
  filtered_ = false;
  cur_ = -1;
  eof_ = bof_ = true;
  notify(TableEvent::EndReset);
  notify(TableEvent::CurrentChanged, -1);
}

void Table::setFieldLabel(int index, std::string label) {
  // Called only for its range check, which throws TableError.
  field(index);
  fields_[static_cast<std::size_t>(index)].label = std::move(label);
  notify(TableEvent::FieldsChanged, index, index);
}

void Table::setFieldVisible(int index, bool visible) {
  field(index);
  fields_[static_cast<std::size_t>(index)].visible = visible;
  notify(TableEvent::FieldsChanged, index, index);
}

void Table::setFieldWidth(int index, int width) {
  field(index);
  fields_[static_cast<std::size_t>(index)].width = std::max(0, width);
  notify(TableEvent::FieldsChanged, index, index);
}

// ---------------------------------------------------------------------------------------------
// Notification

void Table::notify(TableEvent::Kind kind, int first, int last) {
  // Nothing is sent inside beginUpdate/endUpdate; endUpdate sends one reset afterwards.
  if (updateDepth_ > 0 || listeners_.empty()) return;
  // A negative last means a single row: notify(RowChanged, 3) gives first = last = 3.
  const TableEvent ev{kind, first, last < 0 ? first : last};
  const auto copy = listeners_;  // a listener may unsubscribe itself
  for (const auto& l : copy) l.fn(ev);
}

int Table::subscribe(Listener listener) {
  // The shared object is created on the first subscription and is what TableSubscription keeps
  // through lifetime() alongside its id.
  if (!lifetime_) lifetime_ = std::make_shared<char>(0);
  listeners_.push_back({nextListenerId_, std::move(listener)});
  // Ids only grow, so an id is never reused within one table.
  return nextListenerId_++;
}

void Table::unsubscribe(int id) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [id](const ListenerEntry& e) { return e.id == id; }),
                   listeners_.end());
}

TableSubscription::TableSubscription(Table& table, Table::Listener listener)
    : table_(&table), id_(table.subscribe(std::move(listener))) {
  alive_ = table.lifetime();
}

TableSubscription::TableSubscription(TableSubscription&& other) noexcept
    : table_(std::exchange(other.table_, nullptr)),
      alive_(std::move(other.alive_)),
      id_(std::exchange(other.id_, 0)) {}

TableSubscription& TableSubscription::operator=(TableSubscription&& other) noexcept {
  if (this != &other) {
    reset();
    table_ = std::exchange(other.table_, nullptr);
    alive_ = std::move(other.alive_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

// Unsubscribes only when table() still yields the table, then forgets the id either way.
void TableSubscription::reset() {
  if (Table* t = table()) t->unsubscribe(id_);
  table_ = nullptr;
  alive_.reset();
  id_ = 0;
}

// Calls nest: only the outermost begin sends BeginReset.
void Table::beginUpdate() {
  if (updateDepth_ == 0) notify(TableEvent::BeginReset);
  ++updateDepth_;
}

void Table::endUpdate() {
  // An end without a matching begin is ignored. The outermost end rebuilds the view, which settles
  // order and filter for rows added during the update.
  if (updateDepth_ == 0) return;
  if (--updateDepth_ > 0) return;
  rebuildView();
  notify(TableEvent::EndReset);
  notify(TableEvent::CurrentChanged, cur_);
}

// ---------------------------------------------------------------------------------------------
// View maintenance

bool Table::accepts(const Row& r) const {
  // A filter that throws hides the row instead of failing the rebuild.
  if (!filtered()) return true;
  try {
    return filter_(RowRef(*this, r.values));
  } catch (const std::exception&) {
    return false;
  }
}

// Sort keys apply in order, with descending keys reversed. Equal keys fall back to seq, so rows
// with the same key stay in the order they were created.
bool Table::rowLess(const Row* a, const Row* b) const {
  for (const SortKey& k : sortKeys_) {
    const int c = compareValues(a->values[static_cast<std::size_t>(k.field)],
                                b->values[static_cast<std::size_t>(k.field)]);
    if (c != 0) return k.descending ? c > 0 : c < 0;
  }
  return a->seq < b->seq;
}

// Binary search, so view_ must already be sorted by rowLess. It gives the first position whose row
// is not less than r.
int Table::insertPosition(const Row* r) const {
  auto it = std::lower_bound(view_.begin(), view_.end(), r,
                             [this](const Row* a, const Row* b) { return rowLess(a, b); });
  return static_cast<int>(it - view_.begin());
}

// Rebuilds the view from the stored rows. The current row stays on the same stored row when it
// is still in the view, else on the same position (clamped). A row being edited or appended
// always stays in the view.
void Table::rebuildView() {
  // The current row in Edit or Insert is kept out of the scan and added back afterwards whatever
  // the filter says. An inserted row goes last, as append put it, and an edited row goes to its
  // sorted place by its stored values.
  Row* keep = cur_ >= 0 && cur_ < rowCount() ? view_[static_cast<std::size_t>(cur_)] : nullptr;
  const int oldCur = cur_;
  view_.clear();
  view_.reserve(rows_.size());
  for (const auto& r : rows_)
    if (r.get() == keep && state_ != State::Browse)
      continue;
    else if (accepts(*r))
      view_.push_back(r.get());
  std::sort(view_.begin(), view_.end(),
            [this](const Row* a, const Row* b) { return rowLess(a, b); });
  if (keep && state_ == State::Insert) {
    view_.push_back(keep);
  } else if (keep && state_ == State::Edit) {
    view_.insert(view_.begin() + insertPosition(keep), keep);
  }
  if (view_.empty()) {
    cur_ = -1;
    return;
  }
  auto it = keep ? std::find(view_.begin(), view_.end(), keep) : view_.end();
  cur_ = it != view_.end() ? static_cast<int>(it - view_.begin())
                           : std::clamp(oldCur, 0, rowCount() - 1);
}

// Puts a stored row whose values changed (or that is new) where it belongs in the view.
void Table::placeRow(Row* r, bool wasInView, int viewHint) {
  if (updateDepth_ > 0) {
    // Order and filter are settled once when the update ends; new rows are visible at once.
    if (!wasInView && std::find(view_.begin(), view_.end(), r) == view_.end()) {
      view_.push_back(r);
      if (cur_ < 0) cur_ = 0;
    }
    return;
  }
  // The current row is remembered by pointer, so the cursor follows that row across the erase and
  // insert below.
  Row* curRow = cur_ >= 0 ? view_[static_cast<std::size_t>(cur_)] : nullptr;
  int oldPos = -1;
  if (wasInView) {
    // viewHint saves the linear search only when it really points at r. post passes cur_, while
    // setStoredValue passes a stored index that may not match.
    if (viewHint >= 0 && viewHint < static_cast<int>(view_.size()) &&
        view_[static_cast<std::size_t>(viewHint)] == r) {
      oldPos = viewHint;
    } else {
      auto it = std::find(view_.begin(), view_.end(), r);
      if (it != view_.end()) oldPos = static_cast<int>(it - view_.begin());
    }
  }
  const bool keep = accepts(*r);
  const int n = rowCount();
  if (oldPos >= 0 && keep) {
    // A row still lying between its neighbours only gets RowChanged. Sorting by X ascending with
    // neighbours 1 and 5, a new value of 3 stays where it is.
    const bool inOrder =
        (oldPos == 0 || !rowLess(r, view_[static_cast<std::size_t>(oldPos - 1)])) &&
        (oldPos == n - 1 || !rowLess(view_[static_cast<std::size_t>(oldPos + 1)], r));
    if (inOrder) {
      notify(TableEvent::RowChanged, oldPos);
      return;
    }
  }
  // Otherwise the row is taken out. Rows behind it move up by one, and a removed current row
  // leaves the cursor on the same position.
  if (oldPos >= 0) {
    notify(TableEvent::BeginRemove, oldPos);
    view_.erase(view_.begin() + oldPos);
    if (curRow == r) {
      cur_ = view_.empty() ? -1 : std::min(oldPos, rowCount() - 1);
    } else if (cur_ > oldPos) {
      --cur_;
    }
    notify(TableEvent::EndRemove, oldPos);
  }
  if (keep) {
    const int pos = insertPosition(r);
    notify(TableEvent::BeginInsert, pos);
    view_.insert(view_.begin() + pos, r);
    // When no row was current, the newly visible row becomes current.
    if (curRow == r || cur_ < 0) {
      cur_ = pos;
    } else if (cur_ >= pos) {
      ++cur_;
    }
    notify(TableEvent::EndInsert, pos);
  }
  const Row* nowCur = cur_ >= 0 ? view_[static_cast<std::size_t>(cur_)] : nullptr;
  // CurrentChanged is sent when the current row differs, or when the current row itself moved.
  if (nowCur != curRow || (curRow == r && oldPos >= 0)) notify(TableEvent::CurrentChanged, cur_);
}

// Binary search by seq, which relies on rows_ staying in ascending seq order.
void Table::removeStored(Row* r) {
  auto it =
      std::lower_bound(rows_.begin(), rows_.end(), r->seq,
                       [](const std::unique_ptr<Row>& a, std::uint64_t s) { return a->seq < s; });
  if (it != rows_.end() && it->get() == r) rows_.erase(it);
}

// force re-sends CurrentChanged even when the index is unchanged; append uses it.
void Table::setCurrent(int row, bool force) {
  if (row == cur_ && !force) return;
  cur_ = row;
  notify(TableEvent::CurrentChanged, cur_);
}

// A pending edit or insert is posted implicitly; it is not cancelled.
void Table::checkBrowse() {
  if (state_ != State::Browse) post();
}

void Table::requireCurrent() const {
  if (cur_ < 0) throw TableError("表 " + name_ + " 没有当前记录");
}

// The current row in Edit or Insert is read from buf_, so cell, value and find see unposted
// changes.
const std::vector<Value>& Table::viewValues(int row) const {
  if (row == cur_ && state_ != State::Browse) return buf_;
  return view_[static_cast<std::size_t>(row)]->values;
}

// ---------------------------------------------------------------------------------------------
// Cells of the view

const Value& Table::cell(int row, int field) const {
  if (row < 0 || row >= rowCount()) throw TableError("表 " + name_ + " 的行号超出范围");
  this->field(field);
  return viewValues(row)[static_cast<std::size_t>(field)];
}

const Value& Table::cell(int row, std::string_view fieldName) const {
  return cell(row, requireField(fieldName));
}

void Table::setCell(int row, int field, const Value& v) {
  this->field(field);
  // Moving to another row posts any pending edit first. The value is then set and posted at once,
  // so each call is one complete edit.
  if (row != cur_ || state_ == State::Browse) {
    if (!moveTo(row)) throw TableError("表 " + name_ + " 的行号超出范围");
  }
  setValue(field, v);
  post();
}

void Table::setCellText(int row, int field, std::string_view text) {
  setCell(row, field, Value{std::string(text)});
}

// ---------------------------------------------------------------------------------------------
// Navigation

void Table::first() {
  checkBrowse();
  if (view_.empty()) {
    eof_ = bof_ = true;
    return;
  }
  setCurrent(0);
  bof_ = true;
  eof_ = false;
}

void Table::last() {
  checkBrowse();
  if (view_.empty()) {
    eof_ = bof_ = true;
    return;
  }
  setCurrent(rowCount() - 1);
  eof_ = true;
  bof_ = false;
}

void Table::next() {
  checkBrowse();
  if (cur_ >= 0 && cur_ + 1 < rowCount()) {
    setCurrent(cur_ + 1);
    eof_ = bof_ = false;
  } else {
    eof_ = true;
  }
}

void Table::prior() {
  checkBrowse();
  if (cur_ > 0) {
    setCurrent(cur_ - 1);
    eof_ = bof_ = false;
  } else {
    bof_ = true;
  }
}

bool Table::moveTo(int row) {
  checkBrowse();
  if (row < 0 || row >= rowCount()) return false;
  setCurrent(row);
  eof_ = bof_ = false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Values of the current row

const Value& Table::value(int field) const {
  requireCurrent();
  this->field(field);
  return viewValues(cur_)[static_cast<std::size_t>(field)];
}

const Value& Table::value(std::string_view fieldName) const {
  return value(requireField(fieldName));
}

// Null reads as 0, text is parsed, booleans give 1 or 0, and date-time values throw.
double Table::asFloat(std::string_view fieldName) const {
  const Value& v = value(fieldName);
  switch (v.index()) {
    case 0: return 0.0;
    case 1: {
      double x = 0;
      if (!tryTxtToFloat(std::get<std::string>(v), x))
        throw TableError("字段 " + std::string(fieldName) + " 的值 \"" + std::get<std::string>(v) +
                         "\" 不是数");
      return x;
    }
    case 2: return static_cast<double>(std::get<std::int64_t>(v));
    case 3: return std::get<double>(v);
    case 4: return std::get<bool>(v) ? 1.0 : 0.0;
    default: throw TableError("字段 " + std::string(fieldName) + " 的日期时间不能作为数读取");
  }
}

std::int64_t Table::asInteger(std::string_view fieldName) const {
  const Value& v = value(fieldName);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  // Rounding uses nearbyint, which under the default rounding mode gives 2.5 -> 2. The range is
  // -2^63 inclusive to 2^63 exclusive, and NaN fails both comparisons and throws too.
  const double x = std::nearbyint(asFloat(fieldName));
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
    throw TableError("字段 " + std::string(fieldName) + " 的值超出整数范围");
  return static_cast<std::int64_t>(x);
}

// Text is read as a boolean, and text that does not convert counts as false. Other values are true
// when their number is not 0.
bool Table::asBool(std::string_view fieldName) const {
  const Value& v = value(fieldName);
  if (const auto* s = std::get_if<std::string>(&v)) {
    const Value b = valueFromText(FieldType::Boolean, *s);
    return !kvt::isNull(b) && std::get<bool>(b);
  }
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  return asFloat(fieldName) != 0.0;
}

void Table::setValue(int field, const Value& v) {
  const Field& f = this->field(field);
  requireCurrent();
  // The value is converted before edit(), so a conversion that throws leaves the state and buf_ as
  // they were.
  Value c = coerceValue(f.type, v, f.size);
  if (state_ == State::Browse) edit();
  buf_[static_cast<std::size_t>(field)] = std::move(c);
  notify(TableEvent::RowChanged, cur_);
}

void Table::setValue(std::string_view fieldName, const Value& v) {
  setValue(requireField(fieldName), v);
}

void Table::setText(int field, std::string_view text) { setValue(field, Value{std::string(text)}); }

void Table::setText(std::string_view fieldName, std::string_view text) {
  setValue(requireField(fieldName), Value{std::string(text)});
}

// ---------------------------------------------------------------------------------------------
// Record operations

void Table::append() {
  // Any pending edit is posted first. The new row goes to the end of the view whatever the sort or
  // filter, and its stored values stay null until post; the values being entered live in buf_.
  checkBrowse();
  auto row = std::make_unique<Row>();
  row->values.resize(fields_.size());
  row->seq = nextSeq_++;
  Row* r = row.get();
  rows_.push_back(std::move(row));
  const int pos = rowCount();
  notify(TableEvent::BeginInsert, pos);
  view_.push_back(r);
  notify(TableEvent::EndInsert, pos);
  state_ = State::Insert;
  buf_.assign(fields_.size(), Value{});
  setCurrent(pos, true);
  eof_ = bof_ = false;
}

// Copies the stored values into buf_. It does nothing when an edit or insert is already open, so
// buf_ is not overwritten.
void Table::edit() {
  requireCurrent();
  if (state_ != State::Browse) return;
  buf_ = view_[static_cast<std::size_t>(cur_)]->values;
  state_ = State::Edit;
}

void Table::post() {
  if (state_ == State::Browse) return;
  Row* r = view_[static_cast<std::size_t>(cur_)];
  // The buffer is moved into the row before placeRow, so the filter and the sort see the new
  // values. A row the filter now rejects leaves the view and the cursor moves.
  r->values = std::move(buf_);
  buf_.clear();
  state_ = State::Browse;
  placeRow(r, true, cur_);
}

void Table::cancel() {
  if (state_ == State::Edit) {
    state_ = State::Browse;
    buf_.clear();
    notify(TableEvent::RowChanged, cur_);
  } else if (state_ == State::Insert) {
    // A row that was never posted is removed from both the view and storage.
    removeCurrentRow();
    notify(TableEvent::CurrentChanged, cur_);
  }
}

void Table::deleteRow() {
  requireCurrent();
  // Deleting an unposted row is the same as cancelling it.
  if (state_ == State::Insert) {
    cancel();
    return;
  }
  removeCurrentRow();
  eof_ = bof_ = view_.empty();
  notify(TableEvent::CurrentChanged, cur_);
}

void Table::removeCurrentRow() {
  state_ = State::Browse;
  buf_.clear();
  const int pos = cur_;
  Row* r = view_[static_cast<std::size_t>(pos)];
  notify(TableEvent::BeginRemove, pos);
  view_.erase(view_.begin() + pos);
  // The cursor stays on the same position, or moves to the new last row when the last one was
  // removed, or becomes -1 when the view is empty.
  cur_ = view_.empty() ? -1 : std::min(pos, rowCount() - 1);
  notify(TableEvent::EndRemove, pos);
  // The stored row is destroyed only after EndRemove, so listeners can still read it during the
  // removal.
  removeStored(r);
}

// Fields, sort and filter are kept, and nextSeq_ keeps counting.
void Table::emptyTable() {
  notify(TableEvent::BeginReset);
  state_ = State::Browse;
  buf_.clear();
  rows_.clear();
  view_.clear();
  cur_ = -1;
  eof_ = bof_ = true;
  notify(TableEvent::EndReset);
  notify(TableEvent::CurrentChanged, -1);
}

// ---------------------------------------------------------------------------------------------
// Search

bool Table::matches(const std::vector<Value>& values, const std::vector<int>& fieldIdx,
                    const std::vector<Value>& keys, LocateOptions opts) const {
  for (std::size_t i = 0; i < fieldIdx.size(); ++i) {
    const Value& v = values[static_cast<std::size_t>(fieldIdx[i])];
    const Value& k = keys[i];
    // A null key matches only a null value, and a null value matches no other key.
    if (kvt::isNull(k)) {
      if (!kvt::isNull(v)) return false;
      continue;
    }
    if (kvt::isNull(v)) return false;
    // Partial keys and text fields compare as text, a partial key as a prefix. Other fields
    // compare the Values exactly, which works because find has converted the keys to the field's
    // type.
    const bool asText =
        opts.partialKey || fields_[static_cast<std::size_t>(fieldIdx[i])].type == FieldType::String;
    if (asText) {
      const std::string a = valueToText(v);
      const std::string& b = std::get<std::string>(k);
      if (opts.partialKey) {
        if (!startsWith(a, b, opts.caseInsensitive)) return false;
      } else if (opts.caseInsensitive ? !sameText(a, b) : a != b) {
        return false;
      }
    } else if (v != k) {
      return false;
    }
  }
  return true;
}

int Table::find(std::string_view fieldNames, const std::vector<Value>& keys,
                LocateOptions opts) const {
  const std::vector<std::string> names = splitNames(fieldNames);
  if (names.empty() || names.size() != keys.size()) throw TableError("查找的字段数与键值数不一致");
  std::vector<int> idx;
  std::vector<Value> k;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int f = requireField(names[i]);
    idx.push_back(f);
    const Field& fd = fields_[static_cast<std::size_t>(f)];
    // Keys are prepared once before the scan. A key that cannot be converted to its field's type
    // means no row can match, so -1 is returned and nothing throws.
    if (kvt::isNull(keys[i])) {
      k.emplace_back();
    } else if (opts.partialKey || fd.type == FieldType::String) {
      k.emplace_back(valueToText(keys[i]));
    } else {
      try {
        Value c = coerceValue(fd.type, keys[i]);
        if (kvt::isNull(c)) return -1;  // blank text key for a non-text field
        k.push_back(std::move(c));
      } catch (const TableError&) {
        return -1;
      }
    }
  }
  // The first matching row in view order, not in stored order.
  for (int r = 0; r < rowCount(); ++r)
    if (matches(viewValues(r), idx, k, opts)) return r;
  return -1;
}

bool Table::locate(std::string_view fieldNames, const std::vector<Value>& keys,
                   LocateOptions opts) {
  // Any pending edit is posted before the search, so find sees the stored values.
  checkBrowse();
  const int r = find(fieldNames, keys, opts);
  if (r < 0) return false;
  setCurrent(r);
  eof_ = bof_ = false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sort and filter

void Table::setSort(std::string_view sortText) {
  // Parses "Name DESC, Age" into Name descending, then Age ascending. A last word other than ASC
  // or DESC throws, and every item is checked before anything changes.
  std::vector<SortKey> keys;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= sortText.size(); ++i) {
    if (i != sortText.size() && sortText[i] != ',') continue;
    std::string item = trim(sortText.substr(start, i - start));
    start = i + 1;
    if (item.empty()) continue;
    bool desc = false;
    const std::size_t sp = item.find_last_of(" \t");
    if (sp != std::string::npos) {
      const std::string word = item.substr(sp + 1);
      if (sameText(word, "DESC")) {
        desc = true;
      } else if (!sameText(word, "ASC")) {
        throw TableError("排序方向应为 ASC 或 DESC: " + item);
      }
      item = trim(item.substr(0, sp));
    }
    keys.push_back({requireField(item), desc});
  }
  checkBrowse();
  notify(TableEvent::BeginReset);
  sortText_ = trim(sortText);
  sortKeys_ = std::move(keys);
  rebuildView();
  notify(TableEvent::EndReset);
  notify(TableEvent::CurrentChanged, cur_);
}

void Table::setFilter(std::string label, Filter predicate) {
  checkBrowse();
  notify(TableEvent::BeginReset);
  // An empty predicate clears the label and turns filtering off.
  filterLabel_ = predicate ? std::move(label) : std::string();
  filter_ = std::move(predicate);
  filtered_ = static_cast<bool>(filter_);
  rebuildView();
  notify(TableEvent::EndReset);
  notify(TableEvent::CurrentChanged, cur_);
}

void Table::setFiltered(bool on) {
  // Turns filtering on or off while keeping the predicate, and does nothing when the setting is
  // unchanged.
  if (filtered_ == on) return;
  checkBrowse();
  notify(TableEvent::BeginReset);
  filtered_ = on;
  rebuildView();
  notify(TableEvent::EndReset);
  notify(TableEvent::CurrentChanged, cur_);
}

// ---------------------------------------------------------------------------------------------
// Stored rows

const Value& Table::storedValue(int storedRow, int field) const {
  // Indexes into rows_, in creation order, whatever the sort and filter.
  if (storedRow < 0 || storedRow >= storedRowCount())
    throw TableError("表 " + name_ + " 的行号超出范围");
  this->field(field);
  return rows_[static_cast<std::size_t>(storedRow)]->values[static_cast<std::size_t>(field)];
}

void Table::setStoredValue(int storedRow, int field, const Value& v) {
  checkBrowse();
  storedValue(storedRow, field);
  const Field& f = fields_[static_cast<std::size_t>(field)];
  Value c = coerceValue(f.type, v, f.size);
  Row* r = rows_[static_cast<std::size_t>(storedRow)].get();
  r->values[static_cast<std::size_t>(field)] = std::move(c);
  // The stored index is passed as the view hint, and placeRow uses it only when it really points
  // at this row.
  placeRow(r, true, storedRow);
}

int Table::appendStoredRow(const std::vector<Value>& values) {
  // Fewer values than fields leaves the remaining fields null, while more values throw. The row is
  // placed by placeRow, sorted and filtered, and its index in rows_ is returned.
  if (values.size() > fields_.size()) throw TableError("表 " + name_ + " 的字段少于给出的值");
  checkBrowse();
  auto row = std::make_unique<Row>();
  row->values.resize(fields_.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    row->values[i] = coerceValue(fields_[i].type, values[i], fields_[i].size);
  row->seq = nextSeq_++;
  Row* r = row.get();
  rows_.push_back(std::move(row));
  placeRow(r, false);
  return storedRowCount() - 1;
}

int Table::storedIndex(int viewRow) const {
  if (viewRow < 0 || viewRow >= rowCount()) return -1;
  const Row* r = view_[static_cast<std::size_t>(viewRow)];
  auto it =
      std::lower_bound(rows_.begin(), rows_.end(), r->seq,
                       [](const std::unique_ptr<Row>& a, std::uint64_t s) { return a->seq < s; });
  // -1 for a view row out of range.
  return it != rows_.end() && it->get() == r ? static_cast<int>(it - rows_.begin()) : -1;
}

// ---------------------------------------------------------------------------------------------
// Whole contents

void Table::assign(const Table& other) {
  // The listeners of this table stay attached and receive the reset.
  if (&other == this) return;
  notify(TableEvent::BeginReset);
  copyContentsFrom(other);
  notify(TableEvent::EndReset);
  notify(TableEvent::CurrentChanged, cur_);
}

void Table::swapContents(Table& other) {
  if (&other == this) return;
  // Pending edits on both sides are cancelled, not posted, before the swap. Listeners and the
  // update depth stay with each object.
  cancel();
  other.cancel();
  notify(TableEvent::BeginReset);
  other.notify(TableEvent::BeginReset);
  std::swap(name_, other.name_);
  std::swap(fields_, other.fields_);
  std::swap(rows_, other.rows_);
  std::swap(view_, other.view_);
  std::swap(nextSeq_, other.nextSeq_);
  std::swap(cur_, other.cur_);
  std::swap(eof_, other.eof_);
  std::swap(bof_, other.bof_);
  std::swap(sortText_, other.sortText_);
  std::swap(sortKeys_, other.sortKeys_);
  std::swap(filterLabel_, other.filterLabel_);
  std::swap(filter_, other.filter_);
  std::swap(filtered_, other.filtered_);
  notify(TableEvent::EndReset);
  notify(TableEvent::CurrentChanged, cur_);
  other.notify(TableEvent::EndReset);
  other.notify(TableEvent::CurrentChanged, other.cur_);
}

}  // namespace kvt
