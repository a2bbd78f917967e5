/*
 * Turns an exception into the French text shown to the user, keeping the engine's untranslated
 * message below whatever is added. The cause carried by a database error selects a sentence, which
 * the general texts place in front of the error's own. When a command reads two databases, the
 * failing database's name is matched against both sides first, and whatever cannot be pinned on
 * one side falls back to the general report. Nothing here keeps state.
 */
#include "core/ErrorText.h"

#include "database/Error.h"

namespace {

// Returns an empty string, not null, when there is no sentence, because causeLine() builds a
// std::string from the result.
const char* frenchLine(database::Cause cause) {
  using database::Cause;
  switch (cause) {
    case Cause::DiskFull:
      return "Le disque de la base de destination est plein.";
    case Cause::InputOutput:
      return "La lecture ou l'écriture du fichier de la base a échoué.";
    case Cause::FileNotFound:
      return "Le fichier de la base est introuvable.";
    case Cause::NotARegularFile:
      return "Le chemin ne désigne pas un fichier ordinaire : ce n'est pas "
             "une base de données.";
    case Cause::NotADatabase:
      return "Le fichier n'est pas une base de données Firebird.";
    case Cause::NoPermission:
      return "Le droit de lire ou d'écrire le fichier de la base est refusé.";
    case Cause::OpenedElsewhere:
      return "La base est déjà ouverte par un autre programme, avec son "
             "propre moteur Firebird.";
    case Cause::ShutDown:
      return "La base est arrêtée (shutdown) : elle n'accepte aucune "
             "connexion.";
    case Cause::OutOfMemory:
      return "La mémoire manque au moteur Firebird.";
    case Cause::LinkLoop:
      return "Le chemin de la base boucle sur des liens symboliques.";
    case Cause::NameTooLong:
      return "Le chemin de la base, ou l'un de ses noms, est trop long.";
    case Cause::MissingStructure:
      return "Une table, une colonne ou une procédure attendue manque dans la "
             "base.";
    case Cause::Damaged:
      return "La base est endommagée : faites-la vérifier et réparer "
             "(validation).";
    case Cause::DataRejected:
      // The engine's own text names the rule: nothing to add.
      break;
    case Cause::Unknown:
      break;
  }
  return "";
}

}  // namespace

std::string causeLine(const std::exception& error) {
  // The pointer form of the cast yields null for an exception of another type, which then simply
  // has no French line.
  const auto* known = dynamic_cast<const database::Error*>(&error);
  return known ? frenchLine(known->cause()) : "";
}

std::string explainedText(const std::exception& error) {
  const std::string line = causeLine(error);
  return line.empty() ? error.what() : line + "\r\n" + error.what();
}

// The specific types are tested before the cause, so a lock conflict or a lost connection keeps
// its own message even if it also carries a cause.
std::string reportedText(const std::exception& error) {
  // Only the destination is written: a lock conflict is always its own.
  if (dynamic_cast<const database::LockConflict*>(&error))
    return kDestinationLocked;
  if (dynamic_cast<const database::ServerNotAnswering*>(&error))
    return "Erreur BASE : Le serveur ne répond plus.";
  if (dynamic_cast<const database::ConnectionLost*>(&error))
    return std::string(
               "Erreur BASE : La connexion à la base a été perdue.\r\n") +
           error.what();
  if (const std::string line = causeLine(error); !line.empty())
    return "Erreur BASE : " + line + "\r\n" + error.what();
  return error.what();
}

std::string sideFailureText(const std::exception& error,
                            const std::string& originName,
                            const std::string& destinationName) {
  using database::Cause;
  const auto* failure = dynamic_cast<const database::Error*>(&error);
  // These failures do not point to a damaged file, so they keep their ordinary text. The empty
  // name is excluded too, since it would match a side whose name is empty.
  if (!failure || failure->database().empty() ||
      dynamic_cast<const database::ConnectionLost*>(&error) ||
      dynamic_cast<const database::LockConflict*>(&error) ||
      dynamic_cast<const database::UsageError*>(&error) ||
      dynamic_cast<const database::EncodingError*>(&error) ||
      failure->cause() == Cause::MissingStructure)
    return reportedText(error);
  // Two folders of one database: the side cannot be told.
  const bool origin = failure->database() == originName &&
                      failure->database() != destinationName;
  // With equal names both flags are false and the last return answers. The comparison is exact, so
  // the caller must pass names spelled as the error reports them.
  const bool destination = failure->database() == destinationName &&
                           failure->database() != originName;
  if (origin) {
    const Cause cause = failure->cause();
    // Damaged would repeat the headline, and the other two have no sentence, so adding theirs
    // would leave a blank line. InputOutput, for example, gives headline, French line, then engine
    // text.
    const std::string line = cause == Cause::Damaged ||
                                     cause == Cause::DataRejected ||
                                     cause == Cause::Unknown
                                 ? std::string()
                                 : causeLine(error) + "\r\n";
    return "Erreur BASE : La base d'origine est endommagée ou illisible : "
           "faites-la vérifier et réparer (validation) avant de "
           "l'importer.\r\n" +
           line + error.what();
  }
  // Narrower than for the origin: a full disk here goes on to reportedText(), which names it
  // instead of blaming the file.
  if (destination && (failure->cause() == Cause::Damaged ||
                      failure->cause() == Cause::Unknown))
    return "Erreur BASE : La base de destination est endommagée ou illisible "
           ": faites-la vérifier et réparer (validation).\r\n" +
           std::string(error.what());
  return reportedText(error);
}
