#include "src/store/engine_messages.h"

#include "platform/base/errors.h"
#include "platform/engine/dbi.h"

namespace store {

namespace {

struct DutchText {
  int code;
  // "%T" stands for the table's file name.
  const char* text;
};

// Every engine failure a user may meet in the window.
const DutchText kTexts[] = {
    {engine::DBIERR_NOSUCHTABLE,
     "De tabel %T is niet gevonden in de map van de database. Controleer of de map bereikbaar is en de "
     "tabellen van het programma bevat, of vraag uw systeembeheerder om hulp."},
    {engine::DBIERR_UNKNOWNDB,
     "De map van de database is niet gevonden. Controleer of de schijf of de netwerkmap bereikbaar is en "
     "start het programma opnieuw."},
    {engine::DBIERR_LOCKED,
     "De tabel %T is in gebruik: een ander programma of een andere werkplek wijzigt haar op dit moment. "
     "Wacht even en probeer het opnieuw; lukt het dan nog niet, sluit het programma op de andere werkplek."},
    {engine::DBIERR_DAMAGED,
     "De tabel %T is beschadigd en kan niet worden gelezen. Zet een reservekopie van de tabel terug of vraag "
     "uw systeembeheerder de tabel te herstellen."},
    {engine::DBIERR_INDEXOUTOFDATE,
     "De index van de tabel %T past niet meer bij de gegevens. Laat de indexen van de tabel opnieuw opbouwen "
     "(vraag uw systeembeheerder) voordat u verder werkt."},
    {engine::DBIERR_NOSUCHINDEX,
     "De index van de tabel %T ontbreekt. Laat de indexen van de tabel opnieuw opbouwen (vraag uw "
     "systeembeheerder) voordat u verder werkt."},
    {engine::DBIERR_READERR,
     "De tabel %T kan niet worden gelezen. Controleer of de map van de database bereikbaar is en probeer het "
     "opnieuw."},
    {engine::DBIERR_WRITEERR,
     "De wijzigingen in de tabel %T konden niet worden opgeslagen: er kan niet in de map van de database "
     "worden geschreven. Controleer of de map bereikbaar is en of u er mag schrijven, en probeer het opnieuw."},
    {engine::DBIERR_DISKFULL,
     "De wijzigingen in de tabel %T konden niet worden opgeslagen: de schijf is vol. Maak ruimte vrij op de "
     "schijf en probeer het opnieuw."},
    {engine::DBIERR_KEYVIOL,
     "In de tabel %T staat al een regel met dezelfde sleutel; de regel is niet opgeslagen. Sluit het venster "
     "en open het opnieuw."},
};

std::string Fill(const char* text, const std::string& table) {
  std::string out = text;
  const std::string name = table.empty() ? "(onbekend)" : table;
  for (size_t at = out.find("%T"); at != std::string::npos; at = out.find("%T", at + name.size()))
    out.replace(at, 2, name);
  return out;
}

bool IsFileNameChar(char c) { return c != ' ' && c != '\'' && c != '"' && c != '/' && c != '\\' && c != ':'; }

}  // namespace

// The engine's messages start with the file they are about, then ": ". A
// table's own files and its lock file share its stem.
std::string TableNamed(const std::string& engine_message) {
  const size_t colon = engine_message.find(": ");
  if (colon == std::string::npos || colon == 0) return "";
  std::string label = engine_message.substr(0, colon);
  // A table's primary index speaks as "<table file> index".
  constexpr const char* kIndex = " index";
  if (label.size() > 6 && label.compare(label.size() - 6, 6, kIndex) == 0) label.resize(label.size() - 6);
  for (char c : label)
    if (!IsFileNameChar(c)) return "";
  const size_t dot = label.find('.');
  if (dot == std::string::npos || dot == 0) return "";
  return label.substr(0, dot) + ".db";
}

std::string UserMessage(const std::exception& error) {
  if (const auto* db = dynamic_cast<const base::DbError*>(&error)) {
    for (const DutchText& t : kTexts)
      if (t.code == db->code()) return Fill(t.text, TableNamed(db->what()));
  }
  return error.what();
}

}  // namespace store
