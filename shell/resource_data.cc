/*
 * Reads the shell's resources from files compiled in under ":/orikan/". The JSON loaders parse
 * their file anew at every call and copy its fields into plain structs that the caller owns.
 * Reading is lenient: a missing key or a value of the wrong type becomes an empty text, zero or
 * false, so a mistake in the data shows up as a blank or absent item, not as an error.
 */
#include "shell/resource_data.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orikan::shell {

namespace {

// A file that does not open and text that is not a JSON object both give an empty object, so
// callers index the result without a test.
QJsonObject ReadJson(const QString& file) {
  QFile f(":/orikan/" + file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

QStringList Strings(const QJsonValue& value) {
  QStringList list;
  for (const QJsonValue& v : value.toArray()) list << v.toString();
  return list;
}

}  // namespace

// The pointer leads into controls and lasts only until that vector changes or the template goes.
// With duplicate ids the first in template order wins.
const ControlTemplate* DialogTemplate::Control(int id) const {
  for (const ControlTemplate& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

MenuResource LoadMenuResource(int id) {
  QJsonObject json = ReadJson("menu.json");
  MenuResource menu;
  // A missing file reads as id 0, so a request for 100 ends here with the empty menu.
  if (json["id"].toInt() != id) return menu;
  menu.id = id;
  for (const QJsonValue& p : json["popups"].toArray()) {
    MenuPopup popup;
    popup.text = p["text"].toString();
    for (const QJsonValue& i : p["items"].toArray()) {
      MenuItem item;
      item.separator = i["separator"].toBool();
      item.text = i["text"].toString();
      item.id = i["id"].toInt();
      popup.items.push_back(item);
    }
    menu.popups.push_back(popup);
  }
  return menu;
}

std::vector<Accelerator> LoadAccelerators(const QString& name) {
  QJsonObject json = ReadJson("accel.json");
  std::vector<Accelerator> table;
  if (json["name"].toString() != name) return table;
  for (const QJsonValue& k : json["keys"].toArray()) {
    QString key = k["key"].toString();
    // An empty or longer key drops this entry alone; key[0] below needs a character to be there.
    if (key.size() != 1) continue;
    table.push_back({key[0], k["alt"].toBool(), k["id"].toInt()});
  }
  return table;
}

std::optional<DialogTemplate> LoadDialogTemplate(const QString& name) {
  QJsonObject all = ReadJson("dialogs.json");
  // Tested first because all[name] of an absent key would yield a blank template instead of
  // nullopt.
  if (!all.contains(name)) return std::nullopt;
  QJsonObject json = all[name].toObject();
  DialogTemplate dialog;
  dialog.name = name;
  dialog.caption = json["caption"].toString();
  dialog.x = json["x"].toInt();
  dialog.y = json["y"].toInt();
  dialog.width = json["width"].toInt();
  dialog.height = json["height"].toInt();
  dialog.style = Strings(json["style"]);
  for (const QJsonValue& c : json["controls"].toArray()) {
    ControlTemplate control;
    // The default keeps a control without an id at -1, apart from one whose id is 0.
    control.id = c["id"].toInt(-1);
    control.kind = c["kind"].toString();
    control.text = c["text"].toString();
    control.x = c["x"].toInt();
    control.y = c["y"].toInt();
    control.width = c["width"].toInt();
    control.height = c["height"].toInt();
    control.style = Strings(c["style"]);
    dialog.controls.push_back(control);
  }
  return dialog;
}

QString LoadString(const QString& key) {
  return ReadJson("strings.json")[key].toString();
}

QIcon LoadIcon(const QString& name) {
  if (name.compare("ORIKANICON", Qt::CaseInsensitive) != 0) return {};
  QIcon icon;
  // The size fills %1, so 16 loads orikan-16.png.
  for (int size : {16, 32, 48, 256})
    icon.addFile(QString(":/orikan/icons/orikan-%1.png").arg(size),
                 QSize(size, size));
  return icon;
}

}  // namespace orikan::shell
