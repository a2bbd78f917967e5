/*
 * Drives the query layer through a real database, which the fixture creates with its tables before
 * each test and drops after it. The usual path is to bind values by name with param(), execute(),
 * then read them back with field() through a second Query on the same connection, so that rows not
 * yet committed are visible. A bound value stays until it is bound again, and several tests depend
 * on that. The Timestamp test alone needs no database: it checks the conversion between calendar
 * parts and the server's numbers.
 */
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <random>

#include "DatabaseFixture.h"
#include "database/Error.h"

namespace {

using database::Query;
using database::Timestamp;
using dbtest::DatabaseTest;
using dbtest::Mode;

// A fixed seed gives the same bytes on every run, so a failure can be repeated. All 256 values can
// occur, zero included, which would reveal a blob handled as a C string or converted as text.
std::string binaryBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST_P(DatabaseTest, EveryKindRoundTripsExactly) {
  // The escapes give one byte per letter whatever the encoding of this source. Each is followed by
  // a character that is not a hexadecimal digit, which would otherwise be read as part of the
  // escape.
  const std::string latin1 =
      "\xC9t\xE9 \xE0 No\xEBl \xFF\xA0";  // Été à Noël ÿ nbsp
  const Timestamp stamp = Timestamp::fromParts(1789, 7, 14, 23, 59, 58, 1234);
  // One value per row: fractions with no exact binary form, a number near the top of the range,
  // the smallest subnormal, and a negative zero.
  const double doubles[] = {0.1,      -1.0 / 3.0, 1e308,
                            4.9e-324, -0.0,       6.02214076e23};
  const std::string binary = binaryBytes(70000, 1);  // more than one segment

  Query insert(*db_);
  insert.add("insert into T (ID, I, S, C, D, TS, DT, B, BT, N, BIG, SM)");
  // Twelve columns but eleven names: :ts fills both TS and DT, and the date column keeps only the
  // day.
  insert.add("values (:id, :i, :s, :c, :d, :ts, :ts, :b, :bt, :n, :big, :sm)");
  for (int row = 0; row < 6; ++row) {
    insert.param("id").setInteger(row);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int. Row 0
    // takes that value, and row 1 takes 2147483646.
    insert.param("i").setInteger(row == 0 ? -2147483647 - 1 : 2147483647 - row);
    insert.param("s").setText(latin1);
    insert.param("c").setText("ab");
    insert.param("d").setDouble(doubles[row]);
    insert.param("ts").setTimestamp(stamp);
    // One long blob, then blobs of a single byte, so the same prepared statement must cope with a
    // value that shrinks between two executions.
    insert.param("b").setBlob(
        row == 0 ? binary : std::string(1, static_cast<char>(row)));
    insert.param("bt").setBlob(latin1);
    // N has two decimals: an integer bound to it must be scaled, so that -3 is stored as -3.00 and
    // not as -0.03.
    insert.param("n").setInteger(-row);
    // Near 9e18 neighbouring doubles are 1024 apart, so a value that passed through a double would
    // lose the row number added here.
    insert.param("big").setInt64(9000000000000000000LL + row);
    insert.param("sm").setInteger(-32768);
    insert.execute();
  }
  db_->commit();

  Query select(*db_);
  select.setText("select * from T order by ID");
  select.open();
  for (int row = 0; row < 6; ++row, select.next()) {
    ASSERT_FALSE(select.eof()) << row;
    EXPECT_EQ(select.field("i").asInteger(),
              row == 0 ? -2147483647 - 1 : 2147483647 - row);
    EXPECT_EQ(select.field("S").asText(), latin1);
    EXPECT_EQ(select.field("C").asText(), "ab   ");  // CHAR keeps its blanks
    const double d = select.field("D").asDouble();
    // Compared as bytes because == finds -0.0 equal to 0.0 and would miss a lost sign.
    EXPECT_EQ(std::memcmp(&d, &doubles[row], sizeof d), 0) << row;  // every bit
    EXPECT_EQ(select.field("TS").asTimestamp(), stamp);
    EXPECT_EQ(select.field("TS").asText(), "1789-07-14 23:59:58.1234");
    // Read as a timestamp, a date has its time at 0, midnight.
    EXPECT_EQ(select.field("DT").asTimestamp(), (Timestamp{stamp.date, 0}));
    std::string blob;
    select.field("B").readBlob(blob);
    EXPECT_EQ(blob, row == 0 ? binary : std::string(1, static_cast<char>(row)));
    EXPECT_EQ(select.field("BT").asText(), latin1);
    // Row 0 has its own expected text, since zero carries no minus sign.
    EXPECT_EQ(select.field("N").asText(),
              row == 0 ? "0.00" : "-" + std::to_string(row) + ".00");
    EXPECT_EQ(select.field("N").asInteger(), -row);
    EXPECT_EQ(select.field("BIG").asInt64(), 9000000000000000000LL + row);
    EXPECT_EQ(select.field("BIG").asText(),
              std::to_string(9000000000000000000LL + row));
    EXPECT_EQ(select.field("SM").asInteger(), -32768);
  }
  EXPECT_TRUE(select.eof());

  int year, month, day, hour, minute, second, fractions;
  stamp.toParts(year, month, day, hour, minute, second, fractions);
  EXPECT_EQ(
      std::vector<int>({year, month, day, hour, minute, second, fractions}),
      std::vector<int>({1789, 7, 14, 23, 59, 58, 1234}));
}

// The server counts days from 17 November 1858, in the Gregorian calendar
// carried back to year 1, and time in 1/10000 s from midnight.
TEST(Timestamp, PartsFollowTheServersCalendarFromYear1To9999) {
  using namespace std::chrono;
  // Day 0 of the server's count; 16 November 1858 is day -1, so most of the range tested is
  // negative.
  const sys_days epoch{1858y / November / 17};
  // Walks more than 3.6 million days one by one. The assertions end the test at the first wrong
  // day instead of reporting all those after it.
  for (sys_days day{year(1) / January / 1}; day <= sys_days{9999y / 12 / 31};
       day += days(1)) {
    const year_month_day calendar(day);
    const std::vector<int> parts{static_cast<int>(calendar.year()),
                                 static_cast<int>(unsigned(calendar.month())),
                                 static_cast<int>(unsigned(calendar.day()))};
    const Timestamp stamp = Timestamp::fromParts(parts[0], parts[1], parts[2]);
    ASSERT_EQ(stamp.date, (day - epoch).count())
        << parts[0] << '-' << parts[1] << '-' << parts[2];
    int y, m, d, hour, minute, second, fractions;
    stamp.toParts(y, m, d, hour, minute, second, fractions);
    ASSERT_EQ(std::vector<int>({y, m, d}), parts) << stamp.date;
  }

  struct TimeCase {
    std::vector<int> parts;  // hour, minute, second, fractions
    std::uint32_t time;
  };
  // For 13:05:07 and 890 fractions: 13 * 3600 + 5 * 60 + 7 = 47107 seconds, times 10000, plus 890,
  // gives 471070890. The last case is one unit short of the 864000000 in a day.
  for (const TimeCase& c :
       std::initializer_list<TimeCase>{{{0, 0, 0, 0}, 0},
                                       {{0, 0, 0, 1}, 1},
                                       {{13, 5, 7, 890}, 471070890},
                                       {{23, 59, 59, 9999}, 863999999}}) {
    const Timestamp stamp = Timestamp::fromParts(
        1858, 11, 17, c.parts[0], c.parts[1], c.parts[2], c.parts[3]);
    EXPECT_EQ(stamp.time, c.time);
    int y, m, d, hour, minute, second, fractions;
    stamp.toParts(y, m, d, hour, minute, second, fractions);
    EXPECT_EQ(std::vector<int>({hour, minute, second, fractions}), c.parts);
  }
}

TEST_P(DatabaseTest, NullsAreCarriedRowByRow) {
  // The parameter keeps its value until bound again: null, set, kept, null.
  Query insert(*db_);
  insert.setText("insert into T (ID, I, S, B) values (:id, :v, :s, :b)");
  insert.param("v").setNull();
  insert.param("s").setNull();
  insert.param("b").setNull();
  for (int id = 1; id <= 4; ++id) {
    insert.param("id").setInteger(id);
    if (id == 2) {
      insert.param("v").setInteger(7);
      insert.param("s").setText("x");
      // An empty blob is a value: rows 2 and 3 must read back as not null, though as empty as the
      // null ones.
      insert.param("b").setBlob("");
    }
    if (id == 4) {
      insert.param("v").setNull();
      insert.param("s").setNull();
      insert.param("b").setNull();
    }
    // Row 3 binds only its id, so it shows that execute() leaves the other parameters as they
    // were.
    EXPECT_EQ(insert.param("v").isNull(), id != 2 && id != 3);
    insert.execute();
  }

  Query select(*db_);
  select.setText("select ID, I, S, B from T order by ID");
  select.open();
  const bool expectNull[] = {true, false, false, true};
  for (bool isNull : expectNull) {
    ASSERT_FALSE(select.eof());
    EXPECT_EQ(select.field("I").isNull(), isNull)
        << select.field("ID").asInteger();
    EXPECT_EQ(select.field("S").isNull(), isNull);
    EXPECT_EQ(select.field("B").isNull(), isNull);  // an empty blob is not null
    // A null reads as the zero or the empty text of the type asked for, without an error; only
    // isNull() tells it from a real 0.
    EXPECT_EQ(select.field("I").asInteger(), isNull ? 0 : 7);
    EXPECT_EQ(select.field("S").asText(), isNull ? "" : "x");
    // Starts non-empty to show that readBlob replaces the content, for a null as well as for an
    // empty blob.
    std::string blob = "stale";
    select.field("B").readBlob(blob);
    EXPECT_EQ(blob, "");
    select.next();
  }
  EXPECT_TRUE(select.eof());
}

TEST_P(DatabaseTest, LargeBlobsAreByteExact) {
  // 5242897 bytes: not a multiple of 65535 or of 65536, so a transfer in pieces of either size
  // ends on a partial one.
  const std::string big = binaryBytes(5 * 1024 * 1024 + 17, 2);
  Query insert(*db_);
  insert.setText("insert into T (ID, B) values (1, :b)");
  insert.param("b").setBlob(big);
  insert.execute();
  db_->commitRetaining();

  Query select(*db_);
  select.setText("select B from T");
  select.open();
  std::string read;
  select.field("B").readBlob(read);
  // A plain truth test, as EXPECT_EQ would print both blobs, megabytes of binary, on a failure.
  EXPECT_TRUE(read == big) << "read " << read.size() << " bytes of "
                           << big.size();
}

TEST_P(DatabaseTest, NamedParametersServeEveryPlaceWhateverTheirCase) {
  Query insert(*db_);
  insert.setText(
      "insert into T (ID, I, S) values (:Id, :ID * 10, ':id -- not a "
      "parameter')");
  // :Id and :ID are one parameter, and the :id inside the quotes is none.
  EXPECT_EQ(insert.paramCount(), 1);
  insert.param("iD").setInteger(3);
  insert.execute();

  Query select(*db_);
  select.add("select I, S from T /* :nothing */");
  select.add("where ID = :key -- :neither");
  select.add("  and I = :KEY * 10");
  EXPECT_EQ(select.paramCount(), 1);
  select.param("Key").setInteger(3);
  select.open();
  ASSERT_FALSE(select.eof());
  EXPECT_EQ(select.field("i").asInteger(), 30);
  EXPECT_EQ(select.field("s").asText(), ":id -- not a parameter");
  // text() gives back the statement with its names and comments as written, not the form with
  // question marks.
  EXPECT_EQ(select.text(),
            "select I, S from T /* :nothing */\nwhere ID = :key -- :neither\n"
            "  and I = :KEY * 10");

  EXPECT_THROW(select.param("missing"), database::UsageError);
  EXPECT_THROW(select.field("missing"), database::UsageError);
  // findField() answers an unknown name with an empty optional where field() throws; a known one
  // gives its position from 0, so S, the second column, is 1.
  EXPECT_EQ(select.findField("MISSING"), std::nullopt);
  EXPECT_EQ(select.findField("s"), 1);

  // A new text that keeps the name keeps its value.
  select.setText("select count(*) from T where ID = :KEY");
  select.execute();
  EXPECT_EQ(select.field(0).asInt64(), 1);
}

TEST_P(DatabaseTest, ValuesAreConvertedToTheDeclaredTypeOrLeftToTheServer) {
  Query insert(*db_);
  insert.setText(
      "insert into T (ID, I, S, N, D, BT) values (:id, :i, :s, :n, :d, :bt)");
  insert.param("id").setText("42");   // text into an integer column
  insert.param("i").setDouble(7.0);   // double into an integer column
  insert.param("s").setInteger(-12);  // integer into a varchar column
  insert.param("n").setDouble(1.25);  // double into a numeric column
  insert.param("d").setInteger(3);    // integer into a double column
  insert.param("bt").setText("memo \xE9t\xE9");  // text into a text blob
  insert.execute();
  Query select(*db_);
  select.setText("select I, S, N, D, BT from T where ID = 42");
  select.execute();
  EXPECT_EQ(select.field("I").asInteger(), 7);
  EXPECT_EQ(select.field("S").asText(), "-12");
  EXPECT_EQ(select.field("N").asText(), "1.25");
  EXPECT_EQ(select.field("D").asDouble(), 3.0);
  EXPECT_EQ(select.field("BT").asText(), "memo \xE9t\xE9");
  EXPECT_EQ(select.field("S").asInteger(), -12);  // a text field is parsed

  // A text longer than the column is the server's to refuse.
  insert.param("id").setInteger(43);
  // S is a varchar(40): 41 characters is the shortest text that does not fit.
  insert.param("s").setText(std::string(41, 'x'));
  try {
    insert.execute();
    FAIL() << "no StatementError";
  } catch (const database::StatementError& e) {
    // The word looked for comes from the server's own message, which must reach the exception's
    // text.
    EXPECT_NE(std::string(e.what()).find("truncation"), std::string::npos)
        << e.what();
  }
  // The same prepared statement goes on with a fitting text.
  insert.param("s").setText(std::string(40, 'y'));
  // Only S is bound again. The id 43 and the other values are still those bound before the refused
  // execution.
  insert.execute();
  EXPECT_EQ(count(*db_, "ID = 43"), 1);
}

TEST_P(DatabaseTest, OpenFetchesRowsAndFirstReturnsToTheFirst) {
  // Texts of every length and nulls here and there: kept rows must give
  // each field back as it came.
  const auto text = [](int id) { return std::string(id % 13, 'a' + id % 26); };
  Query insert(*db_);
  insert.setText("insert into T (ID, S, C, D) values (:id, :s, :c, :d)");
  for (int id = 1; id <= 300; ++id) {
    insert.param("id").setInteger(id);
    if (id % 5 == 0)
      insert.param("s").setNull();
    else
      insert.param("s").setText(text(id));
    insert.param("c").setText(std::to_string(id % 100));
    // Quarters are exact in binary, so the values read back can be compared with ==.
    insert.param("d").setDouble(id / 4.0);
    insert.execute();
  }
  Query select(*db_);
  select.setText("select ID, S, C, D from T order by ID");
  select.open();
  // Reads from the current row to the end and returns the last id expected. The counter goes up by
  // one per row, so a row skipped or repeated shows at once; with no row at all it returns from -
  // 1.
  const auto walk = [&](int from) {
    int seen = from - 1;
    for (; !select.eof(); select.next()) {
      const int id = select.field(0).asInteger();
      EXPECT_EQ(id, ++seen);
      EXPECT_EQ(select.field("S").isNull(), id % 5 == 0) << id;
      if (id % 5) {
        EXPECT_EQ(select.field("S").asText(), text(id)) << id;
      }
      // C is a char(5) holding digits, padded with blanks by the server: "7" comes back with four
      // blanks and must still parse as 7.
      EXPECT_EQ(select.field("C").asInteger(), id % 100);
      EXPECT_EQ(select.field("D").asDouble(), id / 4.0);
    }
    return seen;
  };
  // Leaves the query on row 121, so first() has to go back over rows already passed while others
  // are still on the server.
  for (int i = 0; i < 120; ++i) select.next();  // part of the rows fetched
  select.first();
  EXPECT_EQ(walk(1), 300);  // kept rows, then the rest from the server
  EXPECT_TRUE(select.field("ID").isNull());  // past the end: no row
  select.first();
  EXPECT_EQ(walk(1), 300);  // all kept now
  select.close();
  EXPECT_FALSE(select.isOpen());
  // A closed query answers true to eof(), so a loop over it ends at once.
  EXPECT_TRUE(select.eof());

  // A one-pass reader keeps no rows.
  select.setKeepRows(false);
  select.open();
  select.first();  // still on the first row: allowed
  // Once past the first row, that row is gone, and first() throws rather than start from the wrong
  // place.
  select.next();
  EXPECT_EQ(select.field("ID").asInteger(), 2);
  EXPECT_THROW(select.first(), database::UsageError);

  // An empty result.
  select.setText("select ID from T where ID < 0");
  select.open();
  // Open and at the end are not opposites: a result without rows is both, so a reader must test
  // eof() before using a field.
  EXPECT_TRUE(select.isOpen());
  EXPECT_TRUE(select.eof());
}

TEST_P(DatabaseTest, ExecuteYieldsTheFirstRowOfASelectOrProcedure) {
  // The key allocation pattern: one prepared singleton executed again and
  // again.
  Query key(*db_);
  key.setText("select KEY_VALUE from NEXT_KEY(:name)");
  key.param("name").setText("INDIVIDU");
  // The generator starts at 0 in the new database and each call adds 1, hence 1, 2, 3. The query
  // is neither closed nor bound again between the executions.
  for (int expected = 1; expected <= 3; ++expected) {
    key.execute();
    ASSERT_FALSE(key.eof());
    EXPECT_EQ(key.field(0).asInteger(), expected);
  }

  Query lookUp(*db_);
  lookUp.setText("select V from TWO_ROWS where V >= :min");
  // TWO_ROWS yields 1 and 2, so a minimum of 5 matches nothing.
  lookUp.param("min").setInteger(5);
  Query pending(*db_);
  pending.setText("insert into T (ID) values (1)");
  // Left uncommitted on purpose: the count below would be 0 if the execution that finds no row
  // undid the transaction.
  pending.execute();
  lookUp.execute();
  EXPECT_TRUE(lookUp.eof());  // no row, and no error: nothing rolled back
  EXPECT_EQ(lookUp.field("V").asInteger(), 0);
  EXPECT_EQ(count(*db_), 1);
  lookUp.param("min").setInteger(0);
  lookUp.execute();  // two rows: the first one only
  ASSERT_FALSE(lookUp.eof());
  EXPECT_EQ(lookUp.field("V").asInteger(), 1);
  EXPECT_TRUE(db_->inTransaction());

  Query procedure(*db_);
  // DOUBLE_IT has no suspend, so it is called with execute procedure; its output value is then
  // read like a column of a single row.
  procedure.setText("execute procedure DOUBLE_IT :x");
  procedure.param("x").setInteger(21);
  procedure.execute();
  ASSERT_FALSE(procedure.eof());
  EXPECT_EQ(procedure.field("Y").asInteger(), 42);

  // count(*) is a BIGINT.
  EXPECT_EQ(count(*db_), 1);
}

TEST_P(DatabaseTest, NewDatabasesAreDialect3Latin1) {
  Query info(*db_);
  info.add(
      "select m.MON$SQL_DIALECT, m.MON$PAGE_SIZE, d.RDB$CHARACTER_SET_NAME");
  // Both tables hold exactly one row, so the cross join gives one row as well.
  info.add("from MON$DATABASE m cross join RDB$DATABASE d");
  info.execute();
  EXPECT_EQ(info.field(0).asInteger(), 3);
  EXPECT_EQ(info.field(1).asInteger(), 8192);
  // The name is stored in a blank-padded CHAR column, and only its nine first characters are
  // compared.
  EXPECT_EQ(info.field(2).asText().substr(0, 9), "ISO8859_1");
}

TEST_P(DatabaseTest, DatesAndTimesReadAsTextAtTheEndsOfTheCalendar) {
  // Values the server encodes itself, read back as text.
  const std::pair<std::string, std::string> cases[] = {
      {"date '0001-01-01'", "0001-01-01"},
      {"date '1582-10-04'", "1582-10-04"},
      {"timestamp '1858-11-16 00:00:00.0001'", "1858-11-16 00:00:00.0001"},
      {"timestamp '1858-11-17 12:00:00'", "1858-11-17 12:00:00.0000"},
      {"date '2000-02-29'", "2000-02-29"},
      {"timestamp '9999-12-31 23:59:59.9999'", "9999-12-31 23:59:59.9999"},
      {"time '23:59:59.9999'", "23:59:59.9999"},
  };
  // All the values are columns of a single row, read by position. The text follows the type: a
  // date has no time, a time has no date, and times have four decimals even when zero. The last
  // instant before day 1858-11-17 has a negative day number but a time still counted forward from
  // midnight.
  Query select(*db_);
  select.add("select");
  for (std::size_t i = 0; i < std::size(cases); ++i)
    select.add((i ? ", " : "") + cases[i].first);
  select.add("from RDB$DATABASE");
  select.execute();
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(select.field(static_cast<int>(i)).asText(), cases[i].second);
}

// A block of rows in one statement: positional parameters (its body names
// its own variables), typed after columns, only the first n rows written,
// keys handed back; blob values short and long alike, the short ones inside
// the message.
TEST_P(DatabaseTest, APositionalBlockWritesItsRowsAndHandsBackKeys) {
  Query block(*db_);
  block.setPositionalText(
      "execute block (n integer = ?,"
      " s1 type of column T.S = ?, b1 type of column T.B = ?,"
      " s2 type of column T.S = ?, b2 type of column T.B = ?)"
      " returns (k1 integer, k2 integer) as"
      " declare k integer;"
      " begin"
      "  if (n > 0) then begin"
      "   select KEY_VALUE from NEXT_KEY('T') into :k;"
      "   insert into T (ID, S, B) values (:k, :s1, :b1); k1 = :k; end"
      "  if (n > 1) then begin"
      "   select KEY_VALUE from NEXT_KEY('T') into :k;"
      "   insert into T (ID, S, B) values (:k, :s2, :b2); k2 = :k; end"
      "  suspend;"
      " end");
  // Five question marks. The names with colons in the body belong to the block and are not
  // counted.
  ASSERT_EQ(block.paramCount(), 5);
  const std::string longBlob(100000, 'L');
  block.param(0).setInteger(2);
  block.param(1).setText("court");
  // The length is given because the value begins with a zero byte; built from the literal alone,
  // the string would be empty.
  block.param(2).setBlob(std::string("\0\x01\xff", 3));
  block.param(3).setText("long");
  block.param(4).setBlob(longBlob);
  block.execute();
  EXPECT_EQ(block.field(0).asInteger(), 1);
  EXPECT_EQ(block.field(1).asInteger(), 2);
  // Only the first row of the next batch: the second is not written.
  block.param(0).setInteger(1);
  block.param(1).setText("vide");
  block.param(2).setBlob("");
  // s2 and b2 still hold the second row of the first batch; n alone keeps it from being written
  // again.
  block.execute();
  // The first batch took keys 1 and 2, so this one gets 3. A row not written takes no key, and its
  // k2 stays null.
  EXPECT_EQ(block.field(0).asInteger(), 3);
  EXPECT_TRUE(block.field(1).isNull());

  Query check(*db_);
  check.setText("select ID, S, B from T order by ID");
  std::string bytes;
  std::vector<std::string> rows;
  for (check.open(); !check.eof(); check.next()) {
    check.field("B").readBlob(bytes);
    // Each row becomes one short text: key, S, then the blob's size or null. The word long is
    // added only when all the bytes match, so a failure never prints the 100000 bytes.
    rows.push_back(
        check.field("ID").asText() + " " + check.field("S").asText() + " " +
        (check.field("B").isNull() ? "null" : std::to_string(bytes.size())) +
        (bytes == longBlob ? " long" : ""));
  }
  // The size 3 shows that the zero byte did not cut the value short, and the size 0 that the empty
  // blob was not stored as null.
  EXPECT_EQ(rows, (std::vector<std::string>{"1 court 3", "2 long 100000 long",
                                            "3 vide 0"}));
}

// Runs each TEST_P above once per route; the plain Timestamp test runs once.
INSTANTIATE_TEST_SUITE_P(Modes, DatabaseTest,
                         testing::Values(Mode::Embedded, Mode::Server),
                         testsupport::CaseName());

}  // namespace
