#include "window/WindowSettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <utility>

namespace {

const char* const kGeometryKey = "fenetre/geometrie";

QString recentKey(SideKind side) {
  return side == SideKind::Origin ? QStringLiteral("chemins/origine")
                                  : QStringLiteral("chemins/destination");
}

std::unique_ptr<QSettings> openFile(const QString& path) {
  return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

}  // namespace

WindowSettings::WindowSettings(std::unique_ptr<QSettings> settings,
                               std::unique_ptr<QTemporaryDir> folder)
    : folder_(std::move(folder)), settings_(std::move(settings)) {}

WindowSettings::~WindowSettings() {
  // Written before a temporary folder goes.
  settings_.reset();
}

std::unique_ptr<WindowSettings> WindowSettings::user() {
  // In the configuration folder, not beside the records of the runs in the
  // data folder: a file the user may delete and lose nothing but comfort.
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  return inFile(QDir(folder).filePath(QStringLiteral("fenetre.ini")));
}

std::unique_ptr<WindowSettings> WindowSettings::inFile(const QString& path) {
  return std::unique_ptr<WindowSettings>(
      new WindowSettings(openFile(path), nullptr));
}

std::unique_ptr<WindowSettings> WindowSettings::none() {
  auto folder = std::make_unique<QTemporaryDir>();
  const QString path = folder->isValid()
                           ? folder->filePath(QStringLiteral("fenetre.ini"))
                           : QString();
  // Without a temporary folder nothing can be written: the values then last
  // as long as the object, which is all that is asked of it.
  return std::unique_ptr<WindowSettings>(
      new WindowSettings(openFile(path), std::move(folder)));
}

QString WindowSettings::fileName() const { return settings_->fileName(); }

QByteArray WindowSettings::windowGeometry() const {
  return settings_->value(QLatin1String(kGeometryKey)).toByteArray();
}

void WindowSettings::setWindowGeometry(const QByteArray& geometry) {
  settings_->setValue(QLatin1String(kGeometryKey), geometry);
  settings_->sync();
}

QStringList WindowSettings::recentPaths(SideKind side) const {
  QStringList paths = settings_->value(recentKey(side)).toStringList();
  paths.removeAll(QString());
  paths.removeDuplicates();
  if (paths.size() > kRecentPaths) paths.resize(kRecentPaths);
  return paths;
}

QStringList WindowSettings::rememberPath(SideKind side, const QString& path) {
  QStringList paths = recentPaths(side);
  if (path.isEmpty()) return paths;
  paths.removeAll(path);
  paths.prepend(path);
  if (paths.size() > kRecentPaths) paths.resize(kRecentPaths);
  settings_->setValue(recentKey(side), paths);
  settings_->sync();
  return paths;
}
