// The in-memory table every data module keeps its data in.
//
// A table has typed fields and rows. Rows are stored in table order (the order they were
// appended); what a reader sees is the view: the stored rows that pass the filter (when the
// filter is on), in the order of the sort text (when one is set, ties kept in table order).
// Row positions in the view are 0-based. One row of the view is the current row; it is read and
// edited through the record operations (append, edit, post, cancel, deleteRow), as grids and
// importers do. Listeners are told about every change so that a grid can follow.
//
// Field names are matched without regard to ASCII letter case everywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "table/value.h"

namespace kvt {

struct Field {
  std::string name;
  FieldType type = FieldType::String;
  int size = 0;       // text fields: the longest text in characters (0: no limit)
  std::string label;  // display label; empty shows the name
  bool visible = true;
  int width = 0;  // display width in characters (0: the grid decides)

  const std::string& caption() const { return label.empty() ? name : label; }
};

// Shorthands for field definitions.
Field stringField(std::string name, int size, std::string label = {});
Field integerField(std::string name, std::string label = {});
Field realField(std::string name, std::string label = {});
Field boolField(std::string name, std::string label = {});
Field dateTimeField(std::string name, std::string label = {});

class Table;

// Read access to one stored row, handed to filter predicates.
class RowRef {
 public:
  RowRef(const Table& table, const std::vector<Value>& values) : table_(table), values_(values) {}
  const Value& value(int field) const;
  const Value& value(std::string_view fieldName) const;  // TableError for an unknown field
  std::string text(std::string_view fieldName) const { return valueToText(value(fieldName)); }
  bool isNull(std::string_view fieldName) const { return kvt::isNull(value(fieldName)); }
  const Table& table() const { return table_; }

 private:
  const Table& table_;
  const std::vector<Value>& values_;
};

struct LocateOptions {
  bool caseInsensitive = false;  // text keys compare without regard to ASCII letter case
  bool partialKey = false;       // a key matches a value that begins with it
};

// What changed. Begin/End pairs enclose the change itself, so that a grid model can announce
// it before the rows move. Rows are view positions.
struct TableEvent {
  enum Kind {
    BeginReset,  // anything may change (structure, rows, order) until EndReset
    EndReset,
    BeginInsert,  // rows first..last are about to appear
    EndInsert,
    BeginRemove,  // rows first..last are about to go
    EndRemove,
    RowChanged,      // values of row `first` changed (also pending edits of the current row)
    CurrentChanged,  // the current row is now `first` (-1: none)
    FieldsChanged,   // labels, visibility or widths changed (no change in the field list)
  };
  Kind kind;
  int first = -1;
  int last = -1;
};

class Table {
 public:
  enum class State { Browse, Edit, Insert };
  using Filter = std::function<bool(const RowRef&)>;
  using Listener = std::function<void(const TableEvent&)>;

  explicit Table(std::string name = {});
  Table(std::string name, std::vector<Field> fields);
  // Copies fields, rows, sort and filter; listeners are not copied. A pending edit is not part
  // of the copy.
  Table(const Table& other);
  // Takes everything but the listeners, which stay with `other` (left empty).
  Table(Table&& other) noexcept;
  Table& operator=(const Table& other) = delete;
  ~Table();
  // A table with the same name, fields, sort and filter, and no rows.
  Table cloneStructure() const;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  // ---- structure ----
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  const Field& field(int index) const;
  const Field& field(std::string_view name) const;  // TableError when unknown
  const std::vector<Field>& fields() const { return fields_; }
  int fieldIndex(std::string_view name) const;  // -1 when unknown
  bool hasField(std::string_view name) const { return fieldIndex(name) >= 0; }
  // Adds a field after the last one; stored rows get null in it. Returns its index. TableError
  // when the name is empty or already used.
  int addField(Field f);
  // Replaces the whole structure; all rows are deleted, sort and filter removed.
  void setFields(std::vector<Field> fields);
  void setFieldLabel(int index, std::string label);
  void setFieldVisible(int index, bool visible);
  void setFieldWidth(int index, int width);

  // ---- the view ----
  int rowCount() const { return static_cast<int>(view_.size()); }
  bool isEmpty() const { return view_.empty(); }
  // The value at a view position (the pending value for the current row while it is edited).
  const Value& cell(int row, int field) const;
  const Value& cell(int row, std::string_view fieldName) const;
  std::string cellText(int row, int field) const { return valueToText(cell(row, field)); }
  // Sets one value of a view row and posts it at once (the row becomes the current row).
  void setCell(int row, int field, const Value& v);
  void setCellText(int row, int field, std::string_view text);

  // ---- the current row ----
  int recNo() const { return cur_; }  // -1 when the view is empty
  State state() const { return state_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  // Navigation posts a pending edit first. first()/last() on an empty view set eof and bof.
  void first();
  void last();
  void next();           // at the last row: stays there and sets eof
  void prior();          // at the first row: stays there and sets bof
  bool moveTo(int row);  // false (and no move) when row is outside the view

  const Value& value(int field) const;
  const Value& value(std::string_view fieldName) const;
  bool isNull(std::string_view fieldName) const { return kvt::isNull(value(fieldName)); }
  std::string text(std::string_view fieldName) const { return valueToText(value(fieldName)); }
  std::string text(int field) const { return valueToText(value(field)); }
  // Numeric reads: null gives 0 (false); text is parsed; TableError when it does not convert.
  double asFloat(std::string_view fieldName) const;
  std::int64_t asInteger(std::string_view fieldName) const;
  bool asBool(std::string_view fieldName) const;

  // Setting a value starts an edit of the current row when none is pending (TableError when
  // there is no current row). The value is converted to the field's type (coerceValue).
  void setValue(int field, const Value& v);
  void setValue(std::string_view fieldName, const Value& v);
  void setText(int field, std::string_view text);
  void setText(std::string_view fieldName, std::string_view text);
  void setNull(std::string_view fieldName) { setValue(fieldName, Value{}); }

  // A new row with every field null is added at the end of the view and becomes current.
  void append();
  void edit();
  // Stores the pending values. Afterwards the row takes its place in the sort order; a row the
  // filter rejects leaves the view (the current position then stays where it was).
  void post();
  void cancel();
  // Deletes the current row (a row being appended is simply dropped).
  void deleteRow();
  // Deletes every stored row, also those the filter hides.
  void emptyTable();

  // ---- search ----
  // The first view row whose fields (names separated by ";" or ",") match the keys. Text keys
  // for non-text fields are converted to the field's type; a key that does not convert matches
  // nothing; a null key matches a null value. With partialKey, values are compared as text.
  int find(std::string_view fieldNames, const std::vector<Value>& keys,
           LocateOptions opts = {}) const;
  int find(std::string_view fieldName, const Value& key, LocateOptions opts = {}) const {
    return find(fieldName, std::vector<Value>{key}, opts);
  }
  // find, then makes the found row current; false leaves the current row where it was.
  bool locate(std::string_view fieldNames, const std::vector<Value>& keys, LocateOptions opts = {});
  bool locate(std::string_view fieldName, const Value& key, LocateOptions opts = {}) {
    return locate(fieldName, std::vector<Value>{key}, opts);
  }

  // ---- sort ----
  // "field ASC", "field DESC", "field" (ascending) or several of these separated by ",".
  // Empty text removes the sort. TableError for an unknown field or a bad direction word.
  // Null sorts before every value; texts compare without regard to ASCII letter case first.
  void setSort(std::string_view sortText);
  const std::string& sort() const { return sortText_; }

  // ---- filter ----
  // Sets the predicate and its label (the label is what filterText() gives back) and turns
  // the filter on. A null predicate removes the filter.
  void setFilter(std::string label, Filter predicate);
  void clearFilter() { setFilter({}, nullptr); }
  const std::string& filterText() const { return filterLabel_; }
  bool hasFilter() const { return static_cast<bool>(filter_); }
  // Switching the filter off shows all rows; the predicate is kept for switching it on again.
  void setFiltered(bool on);
  bool filtered() const { return filtered_ && filter_; }

  // ---- all stored rows, in table order, whatever the filter and the sort ----
  int storedRowCount() const { return static_cast<int>(rows_.size()); }
  const Value& storedValue(int storedRow, int field) const;
  // Writes one value directly (posting a pending edit first). The value is converted to the
  // field's type. The row then takes its place in the view.
  void setStoredValue(int storedRow, int field, const Value& v);
  // Appends a whole stored row (values in field order, converted; missing ones null) without
  // touching the current row. Returns its stored index.
  int appendStoredRow(const std::vector<Value>& values);
  // The stored index of a view row.
  int storedIndex(int viewRow) const;

  // ---- change notification ----
  int subscribe(Listener listener);
  void unsubscribe(int id);
  // Expires when this table is destroyed (never set before the first subscribe): what a
  // TableSubscription checks before it touches the table.
  std::weak_ptr<const void> lifetime() const { return lifetime_; }
  // Between beginUpdate and the matching endUpdate listeners get one BeginReset/EndReset pair
  // instead of single events, and the view is rebuilt once at the end. Nestable.
  void beginUpdate();
  void endUpdate();
  class UpdateGuard {
   public:
    explicit UpdateGuard(Table& t) : t_(t) { t_.beginUpdate(); }
    ~UpdateGuard() { t_.endUpdate(); }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

   private:
    Table& t_;
  };

  // Takes fields, rows, sort and filter of `other` (listeners stay); one reset is announced.
  void assign(const Table& other);
  // Swaps contents (not listeners) with `other`; both announce a reset.
  void swapContents(Table& other);

 private:
  struct Row {
    std::vector<Value> values;
    std::uint64_t seq = 0;  // position in table order; grows with every append
  };
  struct SortKey {
    int field;
    bool descending;
  };

  void notify(TableEvent::Kind kind, int first = -1, int last = -1);
  void setCurrent(int row, bool force = false);
  void checkBrowse();  // posts a pending edit
  int requireField(std::string_view name) const;
  void requireCurrent() const;
  bool accepts(const Row& r) const;
  bool rowLess(const Row* a, const Row* b) const;
  int insertPosition(const Row* r) const;
  void rebuildView();
  // `viewHint`: where the row is believed to stand in the view (its stored index serves while
  // the table is neither sorted nor filtered), checked before the view is searched.
  void placeRow(Row* r, bool wasInView, int viewHint = -1);
  void removeStored(Row* r);
  void removeCurrentRow();  // leaves any edit and drops the current row from view and store
  bool matches(const std::vector<Value>& values, const std::vector<int>& fieldIdx,
               const std::vector<Value>& keys, LocateOptions opts) const;
  const std::vector<Value>& viewValues(int row) const;
  void copyContentsFrom(const Table& other);

  std::string name_;
  std::vector<Field> fields_;
  std::vector<std::unique_ptr<Row>> rows_;  // table order
  std::vector<Row*> view_;
  std::uint64_t nextSeq_ = 1;
  int cur_ = -1;
  bool eof_ = true;
  bool bof_ = true;
  State state_ = State::Browse;
  std::vector<Value> buf_;  // pending values of the current row

  std::string sortText_;
  std::vector<SortKey> sortKeys_;
  std::string filterLabel_;
  Filter filter_;
  bool filtered_ = false;

  struct ListenerEntry {
    int id;
    Listener fn;
  };
  std::vector<ListenerEntry> listeners_;
  int nextListenerId_ = 1;
  int updateDepth_ = 0;
  std::shared_ptr<const void> lifetime_;  // stays with this object: not copied, moved or swapped
};

// A listener that ends with whichever goes first: the subscription (it unsubscribes) or the
// table (the subscription then does nothing and table() is null). Grid adapters hold one, so a
// window may destroy its tables before its grids.
class TableSubscription {
 public:
  TableSubscription() = default;
  TableSubscription(Table& table, Table::Listener listener);
  TableSubscription(TableSubscription&& other) noexcept;
  TableSubscription& operator=(TableSubscription&& other) noexcept;
  TableSubscription(const TableSubscription&) = delete;
  TableSubscription& operator=(const TableSubscription&) = delete;
  ~TableSubscription() { reset(); }

  void reset();
  // The table while it exists; null when there is none or it was destroyed.
  Table* table() const { return alive_.expired() ? nullptr : table_; }

 private:
  Table* table_ = nullptr;
  std::weak_ptr<const void> alive_;
  int id_ = 0;
};

}  // namespace kvt
