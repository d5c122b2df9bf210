#pragma once
// Small place tables for the plain-words tests: five towered airports, spoken as "Logan in
// Boston", "John F Kennedy in New York", "San Francisco", "Hartsfield Jackson Atlanta" and
// "Seattle-Tacoma", one without a tower (no spoken name), and three airlines with their flight
// designators.
#include <string_view>

#include "src/sky/places.h"

namespace bw::testkit {

inline constexpr std::string_view plain_words_airports =
    "KBOS\tLogan International Airport\tBoston\t42.3629\t-71.0064\tTWR=128800,GND=121900\n"
    "KJFK\tJohn F Kennedy International Airport\tNew York\t40.6399\t-73.7787\tTWR=119100\n"
    "KSFO\tSan Francisco International Airport\tSan Francisco\t37.6188\t-122.3754\tTWR=120500\n"
    "KATL\tHartsfield Jackson Atlanta International Airport\tAtlanta\t33.6367\t-84.4281\tTWR=119100\n"
    "KSEA\tSeattle-Tacoma International Airport\tSeattle\t47.4490\t-122.3093\tTWR=119900\n"
    "KXUN\tUntowered Field\tNowhere\t41.0\t-75.0\tCTAF=122800\n";
inline constexpr std::string_view plain_words_airlines =
    "JBU\tJetBlue Airways\tJETBLUE\nDAL\tDelta Air Lines\tDELTA\nUAL\tUnited Airlines\tUNITED\n";
inline constexpr std::string_view plain_words_designators = "B6\tJBU\nDL\tDAL\nUA\tUAL\n";

inline PlaceTableTexts plain_words_tables() {
    return {{}, plain_words_airlines, plain_words_designators, plain_words_airports};
}

}  // namespace bw::testkit
