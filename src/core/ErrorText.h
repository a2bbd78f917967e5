#pragma once

#include <exception>
#include <string>

// The lock-wait message: another program holds what a command writes.
inline constexpr const char* kDestinationLocked =
    "Erreur BASE : La base de destination est verrouillée par une autre "
    "connexion.\r\nRéessayez quand elle sera libre.";

// What a failure means, in French, when the database layer knows its cause
// (a full disk, a file another program holds...); empty otherwise. Only the
// destination is ever written, so a full disk is always its own.
std::string causeLine(const std::exception& error);

// The detail of a failure: its French first line when there is one, then the
// error's own text (the engine's, untranslated) on the lines below.
std::string explainedText(const std::exception& error);

// The text the default error report shows for an error no command caught:
// the error's own text, told in French where the database layer knows what
// it means (a lock held elsewhere, a lost connection, a full disk...).
std::string reportedText(const std::exception& error);

// The text of a failure of a command that reads the origin and the
// destination, told by the database it came from. A failure of the origin
// that is not a lost connection, a lock or a missing table or column means a
// damaged or unreadable origin, whatever the engine's code; the same for the
// destination where the layer tells no cause of its own (a full disk...).
// Anything else as reportedText().
std::string sideFailureText(const std::exception& error,
                            const std::string& originName,
                            const std::string& destinationName);
