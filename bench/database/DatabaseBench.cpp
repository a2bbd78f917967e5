// Side-by-side costs of the database layer against bare object-interface
// loops doing the same work, embedded and (when IMPORTATION_TEST_SERVER is
// set) through the loopback server. Prints medians and their ratios.
//
//   database_bench [rows per run, default 20000] [runs, default 5]

#include <firebird/Interface.h>
#include <malloc.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using Firebird::FbException;
using Firebird::IMessageMetadata;
using Firebird::IStatement;

// Starting point of the bare side: status vectors, parameter block builders, the dispatcher and
// error formatting are all obtained from it.
Firebird::IMaster* master = Firebird::fb_get_master_interface();

// One attachment with one open transaction, used through the object interface directly. The
// wrapper around the status turns a failed call into an FbException, which is why the bare loops
// test no return codes for errors. The raw functions borrow att and tra and own only the
// statements and metadata they create.
struct Raw {
  Firebird::ThrowStatusWrapper status{master->getStatus()};
  Firebird::IAttachment* att = nullptr;
  Firebird::ITransaction* tra = nullptr;

  explicit Raw(const std::string& name) {
    Firebird::IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(
        &status, Firebird::IXpbBuilder::DPB, nullptr, 0);
    // Both variables are optional, and each falls back to its own default when unset.
    const char* user = std::getenv("ISC_USER");
    const char* password = std::getenv("ISC_PASSWORD");
    dpb->insertString(&status, isc_dpb_user_name, user ? user : "SYSDBA");
    dpb->insertString(&status, isc_dpb_password,
                      password ? password : "masterkey");
    // The connection character set makes the server take text bytes as Latin-1, the encoding kText
    // is written in.
    dpb->insertString(&status, isc_dpb_lc_ctype, "ISO8859_1");
    att = master->getDispatcher()->attachDatabase(&status, name.c_str(),
                                                  dpb->getBufferLength(&status),
                                                  dpb->getBuffer(&status));
    // The attach call reads the builder's own buffer, so the builder can be disposed of only once
    // the attachment exists.
    dpb->dispose();
    // Concurrency is Firebird's snapshot isolation: this transaction sees what was committed
    // before it started, plus its own changes. Rows that another connection commits later stay
    // invisible until restart().
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_concurrency,
                                 isc_tpb_wait, isc_tpb_write};
    tra = att->startTransaction(&status, sizeof tpb, tpb);
  }
  // Ends the transaction and begins another with the same parameters, which gives a fresh
  // snapshot. A retaining commit would keep the old one. The commit gives up the old transaction
  // handle, so tra must be replaced before its next use.
  void restart() {
    tra->commit(&status);
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_concurrency,
                                 isc_tpb_wait, isc_tpb_write};
    tra = att->startTransaction(&status, sizeof tpb, tpb);
  }
  // The order is fixed: the transaction ends before its attachment goes, and the status is
  // disposed of last because both calls report through it.
  ~Raw() {
    tra->commit(&status);
    att->detach(&status);
    status.dispose();
  }
};

// Heap in use, large (mapped) blocks included.
std::size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Works on a copy, so the caller's list keeps its order. Five values give the third smallest; an
// even count gives the upper of the two middle ones, index 2 of four. The list must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Microseconds per row of one run of body(rows).
double timed(int rows, const std::function<void(int)>& body) {
  // The whole body is measured, so preparing and freeing a statement is spread over the rows: a
  // body taking 0.5 s for 20000 rows gives 25 us per row.
  const auto start = Clock::now();
  body(rows);
  return std::chrono::duration<double, std::micro>(Clock::now() - start)
             .count() /
         rows;
}

// The column order fixes the indexes used by rawInsert: 0 is ID, 1 is I, 2 is S, 3 is TS, 4 is D
// and 5 is N.
const char* const kInsert =
    "insert into T (ID, I, S, TS, D, N) values (?, ?, ?, ?, ?, ?)";
// The escape is one Latin-1 byte, which makes the text 26 bytes long and well within the 60 of
// column S. It ends at the "t" because that is not a hexadecimal digit; a following letter from a
// to f would be absorbed into it.
const char* const kText = "Dupont de la Ch\xE2taigneraie";

// The bare loop: one prepared insert, the message laid out once from the
// server's metadata, values written straight into it.
void rawInsert(Raw& raw, int rows, int base) {
  // A length of 0 means the SQL is null-terminated, and 3 is the SQL dialect. Prefetching brings
  // the metadata along with the prepare, so asking for it next needs no further trip to the
  // server.
  IStatement* stmt = raw.att->prepare(&raw.status, raw.tra, 0, kInsert, 3,
                                      IStatement::PREPARE_PREFETCH_METADATA);
  IMessageMetadata* meta = stmt->getInputMetadata(&raw.status);
  std::vector<unsigned char> buffer(meta->getMessageLength(&raw.status));
  unsigned off[6], nul[6];
  // Offsets depend on the server's layout of the message, so they are read once here and reused
  // for every row.
  for (unsigned i = 0; i < 6; ++i) {
    off[i] = meta->getOffset(&raw.status, i);
    nul[i] = meta->getNullOffset(&raw.status, i);
  }
  unsigned char* b = buffer.data();
  const auto textLength = static_cast<std::uint16_t>(std::strlen(kText));
  for (int r = 0; r < rows; ++r) {
    // The buffer is reused, so every null indicator has to be reset: row 0 marks N as null, and
    // without this row 1 would still send null whatever value was written.
    for (unsigned i = 0; i < 6; ++i) *reinterpret_cast<short*>(b + nul[i]) = 0;
    *reinterpret_cast<int*>(b + off[0]) = base + r;
    *reinterpret_cast<int*>(b + off[1]) = r;
    *reinterpret_cast<std::uint16_t*>(b + off[2]) = textLength;
    // A varchar in a message is a two-byte length followed by the bytes, hence the text starts at
    // offset + 2.
    std::memcpy(b + off[2] + 2, kText, textLength);
    *reinterpret_cast<int*>(b + off[3]) = 60000 + r % 1000;
    *reinterpret_cast<unsigned*>(b + off[3] + 4) = 12345;
    *reinterpret_cast<double*>(b + off[4]) = r * 0.5;
    // An indicator of -1 means null. Otherwise N, a numeric(9,2), travels as an integer scaled by
    // 100: row 4 writes 400, which the database reads as 4.00, the value layerInsert gives as a
    // plain 4.
    if (r % 3 == 0)
      *reinterpret_cast<short*>(b + nul[5]) = -1;
    else
      *reinterpret_cast<int*>(b + off[5]) = r * 100;
    stmt->execute(&raw.status, raw.tra, meta, b, nullptr, nullptr);
  }
  meta->release();
  stmt->free(&raw.status);
}

// Writes the same values as rawInsert for the same rows and base, so the two timings differ by the
// cost of the layer. The query is built inside the timed body, just as the bare loop prepares its
// statement there.
void layerInsert(database::Connection& db, int rows, int base) {
  database::Query insert(db);
  insert.setText(
      "insert into T (ID, I, S, TS, D, N) values (:id, :i, :s, :ts, :d, :n)");
  for (int r = 0; r < rows; ++r) {
    // By name, as the import binds them.
    insert.param("id").setInteger(base + r);
    insert.param("i").setInteger(r);
    insert.param("s").setText(kText);
    // The same date and time parts that rawInsert writes as two adjacent integers.
    insert.param("ts").setTimestamp({60000 + r % 1000, 12345});
    insert.param("d").setDouble(r * 0.5);
    // Rows 0, 3, 6 and so on have no N, as in rawInsert, which makes both sides pay for nulls
    // equally often.
    if (r % 3 == 0)
      insert.param("n").setNull();
    else
      insert.param("n").setInteger(r);
    insert.execute();
  }
}

// The key allocation: a selectable procedure run once per row.
void rawKeys(Raw& raw, int rows, bool cursor) {
  const char* sql = "select KEY_VALUE from NEXT_KEY(?)";
  IStatement* stmt = raw.att->prepare(&raw.status, raw.tra, 0, sql, 3,
                                      IStatement::PREPARE_PREFETCH_METADATA);
  IMessageMetadata* in = stmt->getInputMetadata(&raw.status);
  IMessageMetadata* out = stmt->getOutputMetadata(&raw.status);
  // The vector starts zeroed, so the parameter's null indicator already says "not null" and only
  // the length and the text have to be written.
  std::vector<unsigned char> inBuffer(in->getMessageLength(&raw.status));
  std::vector<unsigned char> outBuffer(out->getMessageLength(&raw.status));
  const unsigned off = in->getOffset(&raw.status, 0);
  *reinterpret_cast<std::uint16_t*>(inBuffer.data() + off) = 8;
  std::memcpy(inBuffer.data() + off + 2, "INDIVIDU", 8);
  for (int r = 0; r < rows; ++r) {
    if (cursor) {
      Firebird::IResultSet* rs =
          stmt->openCursor(&raw.status, raw.tra, in, inBuffer.data(), out, 0);
      rs->fetchNext(&raw.status, outBuffer.data());
      rs->close(&raw.status);
    } else {
      stmt->execute(&raw.status, raw.tra, in, inBuffer.data(), out,
                    outBuffer.data());
    }
  }
  in->release();
  out->release();
  stmt->free(&raw.status);
}

// The parameter is bound once and stays the same, so the loop measures execution and the reading
// of one integer.
void layerKeys(database::Connection& db, int rows) {
  database::Query key(db);
  key.setText("select KEY_VALUE from NEXT_KEY(:nomtable)");
  key.param("nomtable").setText("INDIVIDU");
  long long sum = 0;
  for (int r = 0; r < rows; ++r) {
    key.execute();
    sum += key.field(0).asInteger();
  }
  // Gives the sum a visible use, so that the values read are not merely discarded.
  if (sum == 42) std::puts("");
}

// Adds up the same terms as rawRead, which lets benchOne check that both sides read the same data.
// Each field is looked up by name on every row, and that search is part of the cost measured.
void layerRead(database::Connection& db, long long& sum) {
  database::Query reader(db);
  // The loop only moves forward, so no row has to stay available once it has been passed.
  reader.setKeepRows(false);
  reader.setText("select ID, I, S, TS, D, N from T");
  reader.open();
  for (; !reader.eof(); reader.next()) {
    sum += reader.field("ID").asInteger() + reader.field("I").asInteger();
    sum += static_cast<long long>(reader.field("S").asText().size());
    sum += reader.field("TS").asTimestamp().date;
    sum += static_cast<long long>(reader.field("D").asDouble());
    // A null N adds nothing, as in the bare loop.
    if (!reader.field("N").isNull()) sum += reader.field("N").asInteger();
  }
}

void rawRead(Raw& raw, long long& sum) {
  const char* sql = "select ID, I, S, TS, D, N from T";
  IStatement* stmt = raw.att->prepare(&raw.status, raw.tra, 0, sql, 3,
                                      IStatement::PREPARE_PREFETCH_METADATA);
  IMessageMetadata* out = stmt->getOutputMetadata(&raw.status);
  std::vector<unsigned char> row(out->getMessageLength(&raw.status));
  unsigned off[6], nul[6];
  for (unsigned i = 0; i < 6; ++i) {
    off[i] = out->getOffset(&raw.status, i);
    nul[i] = out->getNullOffset(&raw.status, i);
  }
  // The select has no parameters, so the input metadata and message are both null.
  Firebird::IResultSet* rs =
      stmt->openCursor(&raw.status, raw.tra, nullptr, nullptr, out, 0);
  const unsigned char* b = row.data();
  // Each fetch overwrites the same row buffer, and the loop ends at the first result other than
  // RESULT_OK, normally the end of the data.
  while (rs->fetchNext(&raw.status, row.data()) ==
         Firebird::IStatus::RESULT_OK) {
    sum += *reinterpret_cast<const int*>(b + off[0]) +
           *reinterpret_cast<const int*>(b + off[1]);
    // The text is really copied out of the message, although its length prefix alone would be
    // enough for the sum.
    std::string text(reinterpret_cast<const char*>(b + off[2] + 2),
                     *reinterpret_cast<const std::uint16_t*>(b + off[2]));
    sum += static_cast<long long>(text.size());
    sum += *reinterpret_cast<const int*>(b + off[3]);
    sum += static_cast<long long>(*reinterpret_cast<const double*>(b + off[4]));
    // Removes the scale of the numeric: a stored 400 adds 4, the same as asInteger() has to give
    // on the layer's side for the sums to agree.
    if (*reinterpret_cast<const short*>(b + nul[5]) == 0)
      sum += *reinterpret_cast<const int*>(b + off[5]) / 100;  // numeric(9,2)
  }
  rs->close(&raw.status);
  out->release();
  stmt->free(&raw.status);
}

// The mapping look-up: half the keys found, half not.
void rawLookUps(Raw& raw, int rows, bool cursor) {
  // M holds INDI from 0 to rows - 1, while the keys asked for are 0, 2, 4 and so on. With 20000
  // rows, the first 10000 look-ups ask for keys up to 19998 and find a row; the other 10000 start
  // at 20000 and find none.
  const char* sql = "select DECUJUS from M where ID = ? and INDI = ?";
  IStatement* stmt = raw.att->prepare(&raw.status, raw.tra, 0, sql, 3,
                                      IStatement::PREPARE_PREFETCH_METADATA);
  IMessageMetadata* in = stmt->getInputMetadata(&raw.status);
  IMessageMetadata* out = stmt->getOutputMetadata(&raw.status);
  std::vector<unsigned char> inBuffer(in->getMessageLength(&raw.status));
  std::vector<unsigned char> outBuffer(out->getMessageLength(&raw.status));
  unsigned char* b = inBuffer.data();
  // Both offsets are fixed for the statement. Null indicators and ID are set once before the loop,
  // and only INDI changes from row to row.
  const unsigned off0 = in->getOffset(&raw.status, 0);
  const unsigned off1 = in->getOffset(&raw.status, 1);
  *reinterpret_cast<short*>(b + in->getNullOffset(&raw.status, 0)) = 0;
  *reinterpret_cast<short*>(b + in->getNullOffset(&raw.status, 1)) = 0;
  *reinterpret_cast<int*>(b + off0) = 1;
  for (int r = 0; r < rows; ++r) {
    *reinterpret_cast<int*>(b + off1) = r * 2;  // odd keys were never recorded
    if (cursor) {
      Firebird::IResultSet* rs =
          stmt->openCursor(&raw.status, raw.tra, in, b, out, 0);
      rs->fetchNext(&raw.status, outBuffer.data());
      rs->close(&raw.status);
    } else {
      // A look-up without a row arrives here as an exception and counts as an ordinary miss, so
      // the singleton timing includes the cost of throwing for the missing half.
      try {
        stmt->execute(&raw.status, raw.tra, in, b, out, outBuffer.data());
      } catch (const FbException&) {  // no row
      }
    }
  }
  in->release();
  out->release();
  stmt->free(&raw.status);
}

// Asks for the same keys as rawLookUps. A miss shows as eof() straight after execute() and adds 0,
// with no exception to handle in this loop.
void layerLookUps(database::Connection& db, int rows) {
  database::Query lookUp(db);
  lookUp.add("select DECUJUS from M where ");
  lookUp.add("ID=:id AND INDI=:indi");
  long long sum = 0;
  for (int r = 0; r < rows; ++r) {
    lookUp.param("id").setInteger(1);
    lookUp.param("indi").setInteger(r * 2);
    lookUp.execute();
    sum += lookUp.eof() ? 0 : lookUp.field(0).asInteger();
  }
  if (sum == 42) std::puts("");
}

// A ratio above 1 means the layer is slower: 30 us against 25 us prints 1.20.
void report(const char* what, double layer, double bare) {
  std::printf("  %-34s layer %8.2f us/row   bare %8.2f us/row   ratio %.2f\n",
              what, layer, bare, layer / bare);
}

// Creates a database, times both sides on it through two separate connections, then compares full
// reads and the memory of a kept result. name may be a plain path or one that goes through a
// server; the steps are the same.
void benchOne(const std::string& label, const std::string& name, int rows,
              int runs) {
  std::printf("%s (%d rows per run, median of %d runs)\n", label.c_str(), rows,
              runs);
  {
    // The inner block ends the setup connection before the two measured connections open.
    database::Connection setup;
    setup.setDatabaseName(name);
    setup.createDatabase();
    setup.executeImmediate(
        "create table T (ID integer not null primary key, I integer, S "
        "varchar(60), "
        "TS timestamp, D double precision, N numeric(9,2))");
    setup.executeImmediate("create generator G");
    // The suspend hands out the row; without it a select from the procedure would return nothing.
    setup.executeImmediate(
        "create procedure NEXT_KEY (NAME varchar(31)) returns (KEY_VALUE "
        "integer) as "
        "begin KEY_VALUE = gen_id(G, 1); suspend; end");
    setup.executeImmediate(
        "create table M (ID integer, INDI integer, DECUJUS integer)");
    setup.executeImmediate("create index M_ID_INDI on M (ID, INDI)");
    // The new tables have to be committed before statements can use them, so this comes before the
    // mapping insert is filled in and run.
    setup.commit();
    database::Query mapping(setup);
    mapping.setText("insert into M (ID, INDI, DECUJUS) values (1, :i, :d)");
    for (int i = 0; i < rows; ++i) {
      mapping.param("i").setInteger(i);
      mapping.param("d").setInteger(i + 1000000);
      mapping.execute();
    }
    setup.commit();
  }
  std::vector<double> layerInserts, rawInserts, layerKey, rawKey, rawKeyCursor,
      layerLookUp, rawLookUp, rawLookUpCursor;
  // First ID of the next insert run. ID is the primary key and both sides fill the same table, so
  // each run moves it on by rows: with 20000 rows the first run gives the layer 0 to 19999 and the
  // bare loop 20000 to 39999.
  int base = 0;
  database::Connection db;
  db.setDatabaseName(name);
  db.connect();
  Raw raw(name);
  for (int run = 0; run < runs; ++run) {
    // Alternate the order so that neither side always runs on a warmer cache.
    auto one = [&] {
      rawInserts.push_back(
          timed(rows, [&](int n) { rawInsert(raw, n, base); }));
      base += rows;
      // Retaining keeps tra valid for the next run, but it also keeps its snapshot, hence the
      // restart before the reads.
      raw.tra->commitRetaining(&raw.status);
    };
    auto two = [&] {
      layerInserts.push_back(
          timed(rows, [&](int n) { layerInsert(db, n, base); }));
      base += rows;
      db.commitRetaining();
    };
    // Even runs start with the layer and odd runs with the bare loop.
    if (run % 2)
      one(), two();
    else
      two(), one();
    rawKey.push_back(timed(rows, [&](int n) { rawKeys(raw, n, false); }));
    rawKeyCursor.push_back(timed(rows, [&](int n) { rawKeys(raw, n, true); }));
    layerKey.push_back(timed(rows, [&](int n) { layerKeys(db, n); }));
    rawLookUp.push_back(timed(rows, [&](int n) { rawLookUps(raw, n, false); }));
    rawLookUpCursor.push_back(
        timed(rows, [&](int n) { rawLookUps(raw, n, true); }));
    layerLookUp.push_back(timed(rows, [&](int n) { layerLookUps(db, n); }));
    raw.tra->commitRetaining(&raw.status);
    db.commitRetaining();
  }
  report("prepared insert, 6 parameters", median(layerInserts),
         median(rawInserts));
  // Bare: the better of a singleton and a cursor closed after one row.
  report("key procedure, execute()", median(layerKey),
         std::min(median(rawKey), median(rawKeyCursor)));
  report("mapping look-up, half missing", median(layerLookUp),
         std::min(median(rawLookUp), median(rawLookUpCursor)));
  std::printf(
      "  (bare singleton / cursor: key %.2f / %.2f, look-up %.2f / %.2f)\n",
      median(rawKey), median(rawKeyCursor), median(rawLookUp),
      median(rawLookUpCursor));

  // The layer commits first, so that the transaction raw starts next can see its rows. The bare
  // side's rows are committed by the restart itself, before the layer's first read.
  db.commit();
  raw.restart();  // a snapshot that sees both sides' rows
  // Each run inserted twice, once per side: 5 runs of 20000 rows leave 200000 rows to read.
  const int total = base;
  std::vector<double> layerReads, rawReads;
  // Both sums grow over all the runs, so a difference in any single read shows in the comparison
  // below.
  long long sumLayer = 0, sumRaw = 0;
  for (int run = 0; run < runs; ++run) {
    // The count passed to the body is ignored because a read takes the whole table; timed still
    // divides by total.
    layerReads.push_back(timed(total, [&](int) { layerRead(db, sumLayer); }));
    rawReads.push_back(timed(total, [&](int) { rawRead(raw, sumRaw); }));
  }
  report("one-pass read by field name", median(layerReads), median(rawReads));
  if (sumLayer != sumRaw)
    std::printf("  !! read sums differ: %lld vs %lld\n", sumLayer, sumRaw);

  // Memory of a kept result (the grid's way) against its rows as messages.
  {
    // Taken before the query exists, so the difference covers the query object as well as its
    // rows.
    const std::size_t before = heapInUse();
    database::Query grid(db);
    grid.setText("select ID, S, TS from T order by ID");
    grid.open();
    while (!grid.eof()) grid.next();
    // Going back to the first row relies on the rows being kept, the default that layerRead
    // switches off.
    grid.first();
    const double kept = double(heapInUse() - before);
    // The sum is 84 bytes a row, with S counted at its full 60 bytes whatever the text's length:
    // 200000 rows make 16.8 MB.
    const double messages = double(total) * (4 + 2 + 2 + 60 + 8 + 3 * 2 + 2);
    std::printf(
        "  %-34s %.1f MB kept for %d rows, %.1f MB as messages (%.2f)\n",
        "kept rows of 3 columns", kept / 1e6, total, messages / 1e6,
        kept / messages);
  }
  db.commit();
}

struct Options {
  int rows = 20000;
  int runs = 5;
};

// Throws std::invalid_argument on a bad command line; shows the help and
// exits after --help.
Options optionsOf(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Costs of the database layer beside bare object-interface loops doing\n"
      "the same work, embedded and (when IMPORTATION_TEST_SERVER is set)\n"
      "through the loopback server."));
  parser.addPositionalArgument(QStringLiteral("rows"),
                               QStringLiteral("Rows per run (default 20000)."),
                               QStringLiteral("[rows"));
  parser.addPositionalArgument(
      QStringLiteral("runs"),
      QStringLiteral("Runs whose median is printed (default 5)."),
      QStringLiteral("[runs]]"));
  const QStringList positional = commandline::parse(parser, argc, argv, 2);
  Options options;
  // An argument left out keeps the default set in Options.
  if (positional.size() > 0)
    options.rows = commandline::wholeNumber(positional[0], "rows", 0);
  // A median needs one run at least.
  if (positional.size() > 1)
    options.runs = commandline::wholeNumber(positional[1], "runs", 1);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is settled before the temporary directory is created, so --help or a bad
  // argument leaves nothing behind.
  const Options options = commandline::readOrExit(
      "database_bench", [&] { return optionsOf(argc, argv); });
  const int rows = options.rows;
  const int runs = options.runs;
  try {
    // Declared inside the try block, so it is destroyed before a handler runs as well as on normal
    // exit.
    testsupport::TempDir dir;
    benchOne("embedded", dir.file("bench.fdb"), rows, runs);
    if (!testsupport::testServer().empty())
      benchOne("loopback server",
               testsupport::throughServer(dir.file("bench-server.fdb")), rows,
               runs);
  } catch (const FbException& e) {
    char text[1024];
    // The message of an FbException lies in its status vector and has to be rendered into text, so
    // it has a handler of its own.
    master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
    std::fprintf(stderr, "%s\n", text);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
