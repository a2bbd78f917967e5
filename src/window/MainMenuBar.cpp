// The window's menu bar: every command of the buttons and of the popup menus
// in one place a new user finds, each item running the same handler as its
// button or popup item. The popup menus stay as they are, beside it.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <string>
#include <vector>

#include "import/record/RunRecord.h"
#include "ui_F_Main.h"
#include "window/F_Main.h"

namespace {

// One item of the menu bar. Captions are unique in their menu, each with its
// own marked letter: the popup menus' captions are kept as designed, where
// one letter serves twice.
struct Item {
  // Has to be unique over the whole bar, not just in its menu, because setUpMenuBar() looks items
  // up by this name. The caption cannot serve for that: "&Connecter" stands in both "&Origine" and
  // "&Destination", as MenuBarConnecterSource and MenuBarConnecterCible.
  const char* name;     // the action's object name
  // UTF-8, with "&" before the marked letter. In "&Destination", "V&ider dossier" marks the i
  // because "&Vérifier une importation" has the V, and "ra&pport" marks the p because "&Retirer
  // une importation" has the R.
  const char* caption;  // "" for a separator
  // Null is what makes a row a separator; the empty caption and name are not tested. A row with a
  // caption but no handler would therefore show as a plain line.
  void (TFMain::*handler)();
  // Stands last with a default so that a row without a shortcut can leave it out. UnknownKey means
  // that setUpMenuBar() sets no shortcut.
  QKeySequence::StandardKey key = QKeySequence::UnknownKey;
};

// One drop-down of the bar. The rows of the table are brace lists without field names, so
// reordering the fields here or in Item means rewriting the rows.
struct Menu {
  // The QMenu's object name, read as Latin-1: keep it to plain ASCII.
  const char* name;
  // UTF-8, with "&" before the letter that opens the menu with Alt; the four menus use F, O, D and
  // A.
  const char* title;
  // Shown from top to bottom in this order, separators included.
  std::vector<Item> items;
};

// The menus, left to right. A new command is one more row in its menu, with
// its handler: an import of another kind goes into "&Origine", after
// "&Importer". The scenario player's dump and its "menu" line read the menus
// themselves and need nothing more.
const std::vector<Menu>& menus() {
  // Built at the first call and kept until the program ends, so the reference returned stays valid
  // and callers may hold pointers to the names in it.
  static const std::vector<Menu> kMenus = {
      {"MenuFichier",
       "&Fichier",
       {{"MenuBarQuitter", "&Quitter", &TFMain::btnCloseClick,
         QKeySequence::Quit}}},
      {"MenuOrigine",
       "&Origine",
       {{"MenuBarConnecterSource", "&Connecter",
         &TFMain::ButtonBaseSourceClick},
        {"MenuBarApercuImportation", "&Aperçu de l'importation",
         &TFMain::MenuItemApercuImportationClick},
        {"MenuBarImporter", "&Importer", &TFMain::ButtonImporterClick},
        {"MenuBarImporterFusion", "Importer en &fusionnant",
         &TFMain::MenuItemImporterFusionClick}}},
      {"MenuDestination",
       "&Destination",
       {{"MenuBarConnecterCible", "&Connecter", &TFMain::ButtonBaseCibleClick},
        {"", "", nullptr},
        {"MenuBarNouveauDossier", "&Nouveau dossier", &TFMain::MenuItem1Click},
        {"MenuBarModifierDesignation", "&Modifier désignation",
         &TFMain::MenuItem2Click},
        {"MenuBarViderDossier", "V&ider dossier", &TFMain::MenuItem3Click},
        {"MenuBarSupprimerDossier", "&Supprimer dossier",
         &TFMain::MenuItem4Click},
        {"", "", nullptr},
        {"MenuBarViderBase", "Vider la &base", &TFMain::MenuItemVideBaseClick},
        {"MenuBarOptimiserBase", "&Optimiser la base",
         &TFMain::MenuItemOptimiseBaseClick},
        {"", "", nullptr},
        {"MenuBarRetirerImportation", "&Retirer une importation",
         &TFMain::MenuItemRetirerImportationClick},
        {"MenuBarVerifierImportation", "&Vérifier une importation",
         &TFMain::MenuItemVerifierImportationClick},
        {"MenuBarRapportImportation", "Revoir le ra&pport d'une importation",
         &TFMain::MenuItemRapportImportationClick}}},
      {"MenuAide",
       "&Aide",
       {{"MenuBarModeEmploi", "&Mode d'emploi", &TFMain::MenuItemAideClick,
         QKeySequence::HelpContents},
        {"MenuBarInformations", "&Informations", &TFMain::InformationsClick}}},
  };
  return kMenus;
}

}  // namespace

// Builds the bar from the table, then ties five of its items to their buttons. Call it once, after
// ui_ has its buttons: a second call would append the menus again.
void TFMain::setUpMenuBar() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MenuBar1"));
  // In the window on every desktop: its height is part of the window's.
  bar->setNativeMenuBar(false);
  // The bar owns the menus and each menu owns its actions, so nothing here needs deleting, and
  // findChild() below can reach the actions through the menus.
  for (const Menu& entry : menus()) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(entry.title));
    menu->setObjectName(QString::fromLatin1(entry.name));
    for (const Item& item : entry.items) {
      // A separator gets neither object name nor connection, so lookups by name do not find it.
      if (!item.handler) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(QString::fromUtf8(item.caption));
      action->setObjectName(QString::fromLatin1(item.name));
      // A standard key takes the binding of the platform the program runs on, so the actual keys
      // are not written here.
      if (item.key != QKeySequence::UnknownKey) action->setShortcut(item.key);
      // The signal's "checked" argument is dropped, as the handlers take none. With the window as
      // receiver, the connection ends when the window is destroyed.
      connect(action, &QAction::triggered, this, item.handler);
    }
  }
  // The busy lock disables these with their buttons.
  const std::pair<QPushButton*, const char*> twins[] = {
      {ui_->ButtonBaseSource, "MenuBarConnecterSource"},
      {ui_->ButtonBaseCible, "MenuBarConnecterCible"},
      {ui_->ButtonImporter, "MenuBarImporter"},
      {ui_->btnClose, "MenuBarQuitter"},
      {ui_->BitBtInfos, "MenuBarInformations"},
  };
  // Has to follow the loop above, which creates the actions. The names repeat those of the table:
  // findChild() returns null for a name it does not find, so a renamed item must be renamed in
  // both places. Items without a twin button, such as "MenuBarApercuImportation", have no entry.
  for (const auto& [button, name] : twins)
    itemOfButton_.insert(button,
                         bar->findChild<QAction*>(QString::fromLatin1(name)));
}

// Reads the menus back from the bar itself rather than from the table, so the result follows what
// is really shown, from left to right. The pointers remain the bar's property.
std::vector<QMenu*> TFMain::menuBarMenus() const {
  std::vector<QMenu*> shown;
  // An entry placed directly on the bar, without a submenu, has a null menu and is left out.
  for (QAction* action : menuBar()->actions())
    if (QMenu* menu = action->menu()) shown.push_back(menu);
  return shown;
}

// Runs as a command to get at the workspace, which supplies both the report window and the data
// folder named in the text.
void TFMain::MenuItemAideClick() {
  runCommand([](Workspace& ws) {
    ws.report.showReport("Mode d'emploi", helpLines(ws.dataFolder));
  });
}

// Returns the help as separate lines, already broken by hand to fit. Apart from the record folder,
// which is worked out from `dataFolder`, the text is fixed.
std::vector<std::string> TFMain::helpLines(const std::string& dataFolder) {
  // An empty string gives a blank line, and leading spaces set the indentation. Captions and
  // shortcuts are written out here, not taken from the table: a command added, renamed or moved
  // there has to be changed here too.
  return {
      "Importation d'un dossier Lignora",
      "",
      "Le haut de la fenêtre est l'origine : la base d'où vient le dossier.",
      "Le bas est la destination : la base qui le reçoit.",
      "Saisissez ou choisissez le chemin d'une base, puis « Connecter »,",
      "ou Entrée dans le champ. La flèche du champ propose les bases",
      "déjà ouvertes.",
      "",
      "Menu Origine",
      "  Connecter : ouvre la base d'origine, sa version, ses dossiers.",
      "  Aperçu de l'importation : dit, sans rien écrire, ce que « Importer »",
      "    ferait des dossiers choisis (aussi par clic droit sur la liste",
      "    « Dossier d'origine »).",
      "  Importer : ajoute le contenu du dossier d'origine au dossier de",
      "    destination ; quand des personnes du dossier y sont sans doute",
      "    déjà, il propose de les fusionner.",
      "  Importer en fusionnant : relie les personnes déjà présentes dans le",
      "    dossier de destination, après une revue des paires proposées, au",
      "    lieu de les copier ; n'y ajoute que ce qui leur manque et ne",
      "    remplace rien (aussi par clic droit sur la liste « Dossier",
      "    d'origine »).",
      "",
      "Menu Destination (aussi par clic droit sur la liste « Dossier de",
      "destination » et sur le champ de la base de destination)",
      "  Connecter : ouvre la base de destination.",
      "  Nouveau dossier : crée un dossier vide dans la base de destination.",
      "  Modifier désignation : renomme le dossier de destination choisi.",
      "  Vider dossier : supprime le contenu du dossier choisi, qui reste.",
      "  Supprimer dossier : supprime le dossier choisi et son contenu.",
      "  Vider la base : supprime tout le contenu de la base de destination,",
      "    qui ne garde qu'un dossier neuf.",
      "  Optimiser la base : sauvegarde puis restaure la base de destination",
      "    par le serveur Firebird, ce qui la compacte.",
      "  Retirer une importation : reprend d'un dossier de destination",
      "    ce qu'une importation y a ajouté, terminée ou interrompue.",
      "  Vérifier une importation : compare une importation du dossier de",
      "    destination avec l'origine dont elle vient.",
      "  Revoir le rapport d'une importation : montre de nouveau le rapport",
      "    qu'une importation du dossier de destination a donné à sa fin.",
      "",
      "Menu Fichier",
      "  Quitter (bouton « Fermer ») : ferme les deux bases et la fenêtre.",
      "",
      "Menu Aide",
      "  Mode d'emploi : cette fenêtre.",
      "  Informations : la version du programme.",
      "",
      "Clavier",
      "  Alt+C : Connecter l'origine ; Alt+N : Connecter la destination ;",
      "  Alt+I : Importer ; Alt+M : Fermer ; Alt+S : Informations.",
      "  Échap ou Alt+R : Arrêter l'importation, l'aperçu, la vérification",
      "    ou le retrait en cours (bouton « Arrêter », montré pendant ce",
      "    temps) ; ce qu'une importation a déjà validé peut alors être",
      "    retiré.",
      "  Maj+F10 ou la touche Menu : le menu de la liste ou du champ qui a",
      "    le focus.",
      "  Entrée ou Espace : le bouton qui a le focus.",
      "",
      "Relevés des importations",
      "  Chaque importation écrit, au fil de ses validations, le relevé de ce",
      "  qu'elle a ajouté, et à sa fin son rapport, dans le dossier :",
      "    " + importing::recordFolder(dataFolder),
      "  « Retirer une importation » et « Vérifier une importation » s'en",
      "  servent : ne supprimez pas ces fichiers tant que vous pouvez",
      "  en avoir besoin.",
      "",
      "Les rapports (importation, aperçu, vérification, cette aide) se copient",
      "par « Copier » et s'enregistrent par « Enregistrer… ».",
  };
}
