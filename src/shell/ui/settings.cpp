#include "shell/ui/settings.h"

#include <QStringList>

#include "shell/module_kinds.h"

namespace kvt::shell {

TKvtSettings::TKvtSettings()
    : s_(std::make_unique<QSettings>(QStringLiteral("qorn"), QStringLiteral("kvt"))) {}

TKvtSettings::TKvtSettings(const QString& iniFile)
    : s_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

static QString findNoCase(const QStringList& list, const QString& name) {
  for (const QString& s : list)
    if (s.compare(name, Qt::CaseInsensitive) == 0) return s;
  return {};
}

QString TKvtSettings::storedGroup(const QString& group) const {
  if (group.isEmpty()) return {};
  const QStringList parts = group.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString path;
  bool exists = true;
  QSettings& s = *s_;
  for (const QString& part : parts) {
    QString found;
    if (exists) {
      s.beginGroup(path);
      found = findNoCase(s.childGroups(), part);
      s.endGroup();
    }
    if (found.isEmpty()) {
      exists = false;
      found = part;
    }
    path = path.isEmpty() ? found : path + QLatin1Char('/') + found;
  }
  return path;
}

QString TKvtSettings::storedKey(const QString& group, const QString& name) const {
  const QString g = storedGroup(group);
  s_->beginGroup(g);
  QString found = findNoCase(s_->childKeys(), name);
  s_->endGroup();
  if (found.isEmpty()) found = name;
  return g.isEmpty() ? found : g + QLatin1Char('/') + found;
}

bool TKvtSettings::hasGroup(const QString& group) const {
  const QStringList parts = group.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return true;
  const QString g = storedGroup(group);
  const int cut = g.lastIndexOf(QLatin1Char('/'));
  s_->beginGroup(cut < 0 ? QString() : g.left(cut));
  const bool has = s_->childGroups().contains(cut < 0 ? g : g.mid(cut + 1));
  s_->endGroup();
  return has;
}

bool TKvtSettings::contains(const QString& group, const QString& name) const {
  return s_->contains(storedKey(group, name));
}

QVariant TKvtSettings::value(const QString& group, const QString& name, const QVariant& def) const {
  return s_->value(storedKey(group, name), def);
}

void TKvtSettings::setValue(const QString& group, const QString& name, const QVariant& v) {
  s_->setValue(storedKey(group, name), v);
}

void TKvtSettings::sync() { s_->sync(); }

QString TKvtSettings::fileName() const { return s_->fileName(); }

bool TKvtSettings::loadOptions(TappOptions& out) {
  out = TappOptions{};
  const QString group = QString::fromLatin1(optionsGroup);
  if (!hasGroup(group)) {
    saveOptions(out);
    return true;
  }
  optionsFromValues(
      [&](const std::string& name) -> std::optional<std::string> {
        const QString n = QString::fromStdString(name);
        if (!contains(group, n)) return std::nullopt;
        return value(group, n).toString().toStdString();
      },
      out);
  return false;
}

void TKvtSettings::saveOptions(const TappOptions& o) {
  const QString group = QString::fromLatin1(optionsGroup);
  for (const auto& [name, text] : optionsToValues(o))
    setValue(group, QString::fromStdString(name), QString::fromStdString(text));
  for (const std::string& name : retiredOptionNames()) {
    const QString key = storedKey(group, QString::fromStdString(name));
    if (s_->contains(key)) s_->remove(key);
  }
  s_->sync();
}

int TKvtSettings::lastItem() const {
  bool ok = false;
  const int v = value(QString(), QString::fromLatin1(lastItemName), 0).toInt(&ok);
  return ok && v >= 0 && v < moduleKindCount ? v : 0;
}

void TKvtSettings::setLastItem(int kind) {
  setValue(QString(), QString::fromLatin1(lastItemName), kind);
  s_->sync();
}

}  // namespace kvt::shell
