// The two demo databases that scripts/run.sh opens.

#include "TestDatabase.h"

namespace testdb {

// Fills one database with a folder of 200 individuals and one of 8, and another with an empty
// folder and one of 12. Each generated folder has its own fixed seed.
void makeDemoOrigin(database::Connection& connection) {
  GenerateOptions big;
  big.individuals = 200;
  big.seed = 1;
  big.individualsPerMedia = 8;
  // Set for this folder alone: the others keep the default of GenerateOptions.
  big.mediaBytes = 4096;
  generateFolder(connection, addFolder(connection, "Famille Durand"), big);
  GenerateOptions small;
  small.individuals = 8;
  small.seed = 2;
  small.individualsPerMedia = 4;
  generateFolder(connection, addFolder(connection, "Petit dossier"), small);
}

void makeDemoDestination(database::Connection& connection) {
  addFolder(connection, "Dossier vide");
  GenerateOptions few;
  few.individuals = 12;
  few.seed = 3;
  few.individualsPerMedia = 6;
  generateFolder(connection, addFolder(connection, "Famille Martin"), few);
}

}  // namespace testdb
