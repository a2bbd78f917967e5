/*
 * Allocates keys in the destination and keeps the origin-to-new key pairs in TQ_CONSANG. The
 * constructor only sets the SQL texts; parameter handles are fetched at the first call and kept,
 * so later calls just set values and execute. Emptying the table is left to the run that owns this
 * object.
 */
#include "import/KeyMapping.h"

#include <string>

namespace importing {

KeyMapping::KeyMapping(database::Connection& destination)
    : allocate_(destination), record_(destination), lookup_(destination) {
  allocate_.add("select CLE_UNIQUE from PROC_GET_CLEF_UNIQUE(:nomtable)");
  record_.add("insert into TQ_CONSANG (ID,INDI,DECUJUS) values(");
  record_.add(":ID,:INDI,:DECUJUS)");
  lookup_.add("select DECUJUS from TQ_CONSANG where ");
  lookup_.add("ID=:id AND INDI=:indi");
}

int KeyMapping::AllocateKey(std::string_view table) {
  if (!tableName_) tableName_ = allocate_.param("nomtable");
  tableName_->setText(table);
  allocate_.execute();
  // Selecting from a procedure can give no row, and there would then be no field to read.
  if (allocate_.eof())
    throw database::Error("PROC_GET_CLEF_UNIQUE n'a rendu aucune clé pour " +
                          std::string(table));
  return allocate_.field(0).asInteger();
}

void KeyMapping::RecordMapping(int kind, int originKey, int newKey) {
  if (!recordKind_) {
    recordKind_ = record_.param("ID");
    recordOrigin_ = record_.param("INDI");
    recordNew_ = record_.param("DECUJUS");
  }
  recordKind_->setInteger(kind);
  recordOrigin_->setInteger(originKey);
  recordNew_->setInteger(newKey);
  record_.execute();
}

int KeyMapping::FindMapping(int kind, int originKey) {
  if (!lookupKind_) {
    lookupKind_ = lookup_.param("id");
    lookupOrigin_ = lookup_.param("indi");
  }
  lookupKind_->setInteger(kind);
  lookupOrigin_->setInteger(originKey);
  lookup_.execute();
  // No row and a null DECUJUS both come back as 0, so 0 cannot serve as a real new key.
  if (lookup_.eof()) return 0;
  const database::Field decujus = lookup_.field(0);
  return decujus.isNull() ? 0 : decujus.asInteger();
}

}  // namespace importing
