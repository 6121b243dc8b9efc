// Stored settings of the workbench over QSettings. Group and value names are found without
// regard to letter case, so "SCRMAPSCALE" written by hand is read as "ScrMapScale".
#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>

#include "shell/app_options.h"

namespace kvt::shell {

class TKvtSettings {
 public:
  // The user's settings of "qorn"/"kvt" (on Windows the registry key
  // HKEY_CURRENT_USER\Software\qorn\kvt).
  TKvtSettings();
  // An INI file of our own (tests, portable use).
  explicit TKvtSettings(const QString& iniFile);

  // Group paths use "/" between levels ("options", "GPS/options"); "" is the top level.
  bool hasGroup(const QString& group) const;
  bool contains(const QString& group, const QString& name) const;
  QVariant value(const QString& group, const QString& name, const QVariant& def = {}) const;
  void setValue(const QString& group, const QString& name, const QVariant& v);
  void sync();
  QString fileName() const;

  // The options: when the options group is missing it is created with the defaults.
  // Returns true when the defaults were written.
  bool loadOptions(TappOptions& out);
  void saveOptions(const TappOptions& o);

  int lastItem() const;  // 0 when absent
  void setLastItem(int kind);

 private:
  // The stored spelling of a group path, or `group` itself when it does not exist yet.
  QString storedGroup(const QString& group) const;
  QString storedKey(const QString& group, const QString& name) const;

  std::unique_ptr<QSettings> s_;
};

}  // namespace kvt::shell
