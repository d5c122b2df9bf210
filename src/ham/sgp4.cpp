// SGP4, the near-Earth model of the Spacetrack reports with its later corrections: secular effects
// of the Earth's J2, J3 and J4 and of atmospheric drag through B*, long-period terms of J3, and the
// short-period terms of J2 applied to the osculating position. Units inside are Earth radii and
// minutes; the position comes out in km.
#include "src/ham/sgp4.h"

#include <cmath>
#include <numbers>
#include <string>

#include "src/base/text.h"

namespace bw::sgp4 {
namespace {

// WGS-72, the constants the element sets are fitted with.
constexpr double earth_radius_km = 6378.135;
constexpr double mu_km3_s2 = 398600.8;
constexpr double j2 = 0.001082616;
constexpr double j3 = -0.00000253881;
constexpr double j4 = -0.00000165597;
constexpr double j3oj2 = j3 / j2;
constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double degrees = std::numbers::pi / 180.0;
constexpr double minutes_a_day = 1440.0;
// Deep-space elements (a period of 225 minutes or more) need the lunar and solar terms.
constexpr double longest_period_minutes = 225.0;

// sqrt(mu) in Earth radii to the 3/2 per minute.
double xke() {
    // The root of the radius cubed over mu is about 806.8 seconds, so 60 over it gives about
    // 0.07437 per minute. With this unit the semi-major axis in Earth radii is (xke / n)^(2/3) for
    // a mean motion n in radians a minute.
    static const double value = 60.0 / std::sqrt(earth_radius_km * earth_radius_km * earth_radius_km / mu_km3_s2);
    return value;
}

// The caller must have made sure of 69 characters, since the reads here are not bounds-checked.
// Digits count by value, a minus as 1, and letters, blanks, points and plus signs as 0: "-11606-4"
// adds 14 + 4 + 2 = 20.
bool checksum_right(std::string_view line) {
    int sum = 0;
    for (std::size_t i = 0; i < 68; ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9') sum += c - '0';
        if (c == '-') sum += 1;
    }
    const char check = line[68];
    return check >= '0' && check <= '9' && sum % 10 == check - '0';
}

// Columns `first` to `last` (1-based, inclusive) with the blanks around them taken off.
std::string_view field(std::string_view line, std::size_t first, std::size_t last) {
    // Columns 3 to 7 become substr(2, 5). A field of nothing but blanks comes back empty, which
    // the number readers then refuse.
    std::string_view f = line.substr(first - 1, last - first + 1);
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
    return f;
}

// An empty string is no number here, so a blank field makes the whole element set unreadable
// instead of passing as zero.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<double> number(std::string_view s) {
    const auto v = parse_decimal(s);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::optional<std::uint32_t> whole_number(std::string_view s) {
    // Nine digits are at most 999,999,999, which fits 32 bits and keeps stoul from throwing.
    if (!all_digits(s) || s.size() > 9) return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(std::string(s)));
}

// The packed form of B* and the second derivative: a sign, five digits read after an implied
// point, and a signed exponent digit: "-11606-4" is -0.11606e-4.
std::optional<double> packed_number(std::string_view s) {
    // One digit and the two exponent characters are the least that can be read.
    if (s.size() < 3) return std::nullopt;
    const std::string_view exponent = s.substr(s.size() - 2);
    std::string_view mantissa = s.substr(0, s.size() - 2);
    if ((exponent[0] != '-' && exponent[0] != '+') || exponent[1] < '0' || exponent[1] > '9') return std::nullopt;
    double sign = 1.0;
    // The sign may be missing, because field() has already taken off the blank that stands for
    // plus: "11606-4" reads as 0.11606e-4.
    if (!mantissa.empty() && (mantissa[0] == '-' || mantissa[0] == '+')) {
        if (mantissa[0] == '-') sign = -1.0;
        mantissa.remove_prefix(1);
    }
    if (!all_digits(mantissa)) return std::nullopt;
    const auto m = parse_decimal("0." + std::string(mantissa));
    if (!m) return std::nullopt;
    const int e = (exponent[0] == '-' ? -1 : 1) * (exponent[1] - '0');
    return sign * *m * std::pow(10.0, e);
}

bool leap_year(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The time is counted from midnight UTC. The day's fraction is below 1, so seconds stays at 86,399
// or less and never spills into the next day.
struct Epoch {
    int year, month, day;
    std::int64_t seconds, nanoseconds;
};

// "YYDDD.DDDDDDDD": years 57 to 99 are of the 1900s, the others of the 2000s; the fraction of
// the day is read digit by digit, so that no rounding of a double moves the time.
std::optional<Epoch> epoch(std::string_view year_field, std::string_view day_field) {
    if (year_field.size() != 2 || !all_digits(year_field)) return std::nullopt;
    const int yy = (year_field[0] - '0') * 10 + (year_field[1] - '0');
    const int year = yy < 57 ? 2000 + yy : 1900 + yy;
    const std::size_t point = day_field.find('.');
    // With no point in the field, `point` is npos and substr takes all of it as the day; the empty
    // fraction then means midnight.
    const std::string_view whole = day_field.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : day_field.substr(point + 1);
    if (!all_digits(whole) || whole.size() > 3 || (!fraction.empty() && !all_digits(fraction))) return std::nullopt;
    const int day_of_year = std::stoi(std::string(whole));
    // Day 366 passes only in a leap year. The month loop below relies on this check to stop by
    // December.
    if (day_of_year < 1 || day_of_year > (leap_year(year) ? 366 : 365)) return std::nullopt;

    // 128 bits are needed: eight digits of fraction times the 8.64e13 nanoseconds of a day reach
    // about 8.64e21, beyond 64 bits. For ".5" the sum is 5 * 8.64e13 / 10 = 4.32e13 ns, which is
    // 43,200 s and 0 ns.
    __int128 numerator = 0, denominator = 1;
    for (char c : fraction) {
        numerator = numerator * 10 + (c - '0');
        denominator *= 10;
    }
    const __int128 nanoseconds_of_day = numerator * 86'400'000'000'000LL / denominator;

    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 1, day = day_of_year;
    // Takes off whole months until the rest fits in one. Day 60 leaves 29 after January: that is
    // 29 February in a leap year, else 1 March after another 28 come off.
    for (; month <= 12; ++month) {
        const int days = month_days[month - 1] + (month == 2 && leap_year(year) ? 1 : 0);
        if (day <= days) break;
        day -= days;
    }
    return Epoch{year, month, day, static_cast<std::int64_t>(nanoseconds_of_day / 1'000'000'000),
                 static_cast<std::int64_t>(nanoseconds_of_day % 1'000'000'000)};
}

}  // namespace

std::optional<TwoLineElements> read_two_line_elements(std::string_view line1, std::string_view line2) {
    // Must come first, as the checks after it index up to column 69. Longer lines are accepted and
    // what follows that column is ignored.
    if (line1.size() < 69 || line2.size() < 69) return std::nullopt;
    if (line1[0] != '1' || line1[1] != ' ' || line2[0] != '2' || line2[1] != ' ') return std::nullopt;
    if (!checksum_right(line1) || !checksum_right(line2)) return std::nullopt;
    const auto catalogue = whole_number(field(line1, 3, 7));
    if (!catalogue || whole_number(field(line2, 3, 7)) != catalogue) return std::nullopt;

    const auto when = epoch(field(line1, 19, 20), field(line1, 21, 32));
    // The first and second derivatives of the mean motion are not used by the model, but they
    // must read: a set with garbage in them is not one to trust.
    const auto ndot = number(field(line1, 34, 43));
    const auto nddot = packed_number(field(line1, 45, 52));
    const auto bstar = packed_number(field(line1, 54, 61));
    const auto inclination = number(field(line2, 9, 16));
    const auto node = number(field(line2, 18, 25));
    // Kept as text because its point is implied: "0006703" is 0.0006703. Being digits only, it is
    // never negative and always below 1.
    const std::string_view ecc = field(line2, 27, 33);
    const auto perigee = number(field(line2, 35, 42));
    const auto mean_anomaly = number(field(line2, 44, 51));
    const auto mean_motion = number(field(line2, 53, 63));
    if (!when || !ndot || !nddot || !bstar || !inclination || !node || !all_digits(ecc) || !perigee || !mean_anomaly ||
        !mean_motion)
        return std::nullopt;

    TwoLineElements e;
    e.catalogue = *catalogue;
    e.year = when->year;
    e.month = when->month;
    e.day = when->day;
    e.seconds = when->seconds;
    e.nanoseconds = when->nanoseconds;
    e.bstar = *bstar;
    e.inclination = *inclination;
    e.node = *node;
    e.eccentricity = *parse_decimal("0." + std::string(ecc));
    e.perigee = *perigee;
    e.mean_anomaly = *mean_anomaly;
    e.mean_motion = *mean_motion;
    return e;
}

std::optional<Constants> make_constants(const TwoLineElements& elements) {
    Constants c;
    // 15.5 revolutions a day give about 0.0676 radians a minute.
    const double no_kozai = elements.mean_motion * two_pi / minutes_a_day;  // radians a minute
    c.ecco = elements.eccentricity;
    c.inclo = elements.inclination * degrees;
    c.nodeo = elements.node * degrees;
    c.argpo = elements.perigee * degrees;
    c.mo = elements.mean_anomaly * degrees;
    c.bstar = elements.bstar;
    // Written as negated conditions so that a NaN is refused as well; the same form guards the
    // checks in propagate().
    if (!(no_kozai > 0.0) || !(c.ecco >= 0.0 && c.ecco < 1.0)) return std::nullopt;

    // The element sets give the mean motion in Kozai's sense; the model runs on Brouwer's.
    const double eccsq = c.ecco * c.ecco;
    const double omeosq = 1.0 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    const double cosio = std::cos(c.inclo);
    const double cosio2 = cosio * cosio;
    const double sinio = std::sin(c.inclo);
    // Kepler's third law gives a first axis, about 1.065 Earth radii for 15.5 revolutions a day.
    // The J2 correction `del` is worked out from it, then once more from the corrected axis
    // `adel`, and the second value converts the mean motion.
    const double ak = std::pow(xke() / no_kozai, 2.0 / 3.0);
    const double d1 = 0.75 * j2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
    double del = d1 / (ak * ak);
    const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
    del = d1 / (adel * adel);
    c.no = no_kozai / (1.0 + del);
    // Tested on the converted mean motion, not the one in the set; the limit is 6.4 revolutions a
    // day.
    if (two_pi / c.no >= longest_period_minutes) return std::nullopt;

    const double ao = std::pow(xke() / c.no, 2.0 / 3.0);
    const double po = ao * omeosq;
    const double con42 = 1.0 - 5.0 * cosio2;
    // Comes to 3 cos² i - 1.
    c.con41 = -con42 - cosio2 - cosio2;
    const double posq = po * po;
    const double rp = ao * (1.0 - c.ecco);

    // The atmosphere's density function: s = 78 km above the surface and q0 = 120 km, lowered
    // for perigees below 156 km.
    c.simple = rp < 220.0 / earth_radius_km + 1.0;
    double sfour = 78.0 / earth_radius_km + 1.0;
    double qzms24 = std::pow((120.0 - 78.0) / earth_radius_km, 4.0);
    const double perigee_km = (rp - 1.0) * earth_radius_km;
    if (perigee_km < 156.0) {
        // sfour is in km here and turns back into a radius two lines on. A perigee of 150 km gives
        // 72 km; the value meets 78 at 156 km and 20 at 98 km, so there is no jump at either
        // limit.
        sfour = perigee_km < 98.0 ? 20.0 : perigee_km - 78.0;
        qzms24 = std::pow((120.0 - sfour) / earth_radius_km, 4.0);
        sfour = sfour / earth_radius_km + 1.0;
    }
    const double pinvsq = 1.0 / posq;
    const double tsi = 1.0 / (ao - sfour);
    c.eta = ao * c.ecco * tsi;
    const double etasq = c.eta * c.eta;
    const double eeta = c.ecco * c.eta;
    // The absolute value keeps the power of 3.5 below real when eta exceeds 1.
    const double psisq = std::fabs(1.0 - etasq);
    const double coef = qzms24 * std::pow(tsi, 4.0);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * c.no *
                       (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                        0.375 * j2 * tsi / psisq * c.con41 * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    c.cc1 = c.bstar * cc2;
    // Divides by the eccentricity, so a nearly circular orbit gets 0 instead of a huge term; xmcof
    // does the same for its division by eeta.
    const double cc3 = c.ecco > 1.0e-4 ? -2.0 * coef * tsi * j3oj2 * c.no * sinio / c.ecco : 0.0;
    c.x1mth2 = 1.0 - cosio2;
    c.cc4 = 2.0 * c.no * coef1 * ao * omeosq *
            (c.eta * (2.0 + 0.5 * etasq) + c.ecco * (0.5 + 2.0 * etasq) -
             j2 * tsi / (ao * psisq) *
                 (-3.0 * c.con41 * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
                  0.75 * c.x1mth2 * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * c.argpo)));
    c.cc5 = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);

    // Secular rates of the mean anomaly, the perigee and the node.
    const double cosio4 = cosio2 * cosio2;
    // temp1 carries J2 to the first order, temp2 J2 squared and temp3 J4; the three rates below
    // are sums of these.
    const double temp1 = 1.5 * j2 * pinvsq * c.no;
    const double temp2 = 0.5 * temp1 * j2 * pinvsq;
    const double temp3 = -0.46875 * j4 * pinvsq * pinvsq * c.no;
    c.mdot = c.no + 0.5 * temp1 * rteosq * c.con41 + 0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
    c.argpdot = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
                temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
    // Negative for inclinations under 90 degrees, so the node moves west: about 5 degrees a day
    // for a circular orbit at 51.6 degrees and 15.5 revolutions a day.
    const double xhdot1 = -temp1 * cosio;
    c.nodedot = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;

    c.omgcof = c.bstar * cc3 * std::cos(c.argpo);
    c.xmcof = c.ecco > 1.0e-4 ? -2.0 / 3.0 * coef * c.bstar / eeta : 0.0;
    c.nodecf = 3.5 * omeosq * xhdot1 * c.cc1;
    c.t2cof = 1.5 * c.cc1;
    // The long-period term divides by 1 + cos i, which vanishes for an inclination of 180.
    const double one_plus_cos = std::fabs(cosio + 1.0) > 1.5e-12 ? 1.0 + cosio : 1.5e-12;
    c.xlcof = -0.25 * j3oj2 * sinio * (3.0 + 5.0 * cosio) / one_plus_cos;
    c.aycof = -0.5 * j3oj2 * sinio;
    c.delmo = std::pow(1.0 + c.eta * std::cos(c.mo), 3.0);
    // With delmo, the value at the epoch that propagate() subtracts, so that its periodic drag
    // corrections start from zero at t = 0.
    c.sinmao = std::sin(c.mo);
    c.x7thm1 = 7.0 * cosio2 - 1.0;

    // For a low perigee these stay 0, and propagate() skips their terms by the same flag.
    if (!c.simple) {
        const double cc1sq = c.cc1 * c.cc1;
        c.d2 = 4.0 * ao * tsi * cc1sq;
        const double temp = c.d2 * tsi * c.cc1 / 3.0;
        c.d3 = (17.0 * ao + sfour) * temp;
        c.d4 = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * c.cc1;
        c.t3cof = c.d2 + 2.0 * cc1sq;
        c.t4cof = 0.25 * (3.0 * c.d3 + c.cc1 * (12.0 * c.d2 + 10.0 * cc1sq));
        c.t5cof = 0.2 * (3.0 * c.d4 + 12.0 * c.cc1 * c.d3 + 6.0 * c.d2 * c.d2 + 15.0 * cc1sq * (2.0 * c.d2 + cc1sq));
    }
    // A trial run at the epoch, last because it reads the finished constants. It turns away orbits
    // that are already below the surface or give no usable numbers.
    if (!propagate(c, 0.0)) return std::nullopt;
    return c;
}

std::optional<Position> propagate(const Constants& c, double t) {
    // Each call works from the constants alone, so times may come in any order, and before the
    // epoch too.
    if (!std::isfinite(t)) return std::nullopt;
    // Secular gravity and drag.
    const double xmdf = c.mo + c.mdot * t;
    const double argpdf = c.argpo + c.argpdot * t;
    const double nodedf = c.nodeo + c.nodedot * t;
    double argpm = argpdf;
    double mm = xmdf;
    const double t2 = t * t;
    double nodem = nodedf + c.nodecf * t2;
    double tempa = 1.0 - c.cc1 * t;
    double tempe = c.bstar * c.cc4 * t;
    double templ = c.t2cof * t2;
    if (!c.simple) {
        const double delomg = c.omgcof * t;
        const double delmtemp = 1.0 + c.eta * std::cos(xmdf);
        const double delm = c.xmcof * (delmtemp * delmtemp * delmtemp - c.delmo);
        const double temp = delomg + delm;
        // What is added to the anomaly is taken from the perigee, so their sum is unchanged.
        mm = xmdf + temp;
        argpm = argpdf - temp;
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        tempa = tempa - c.d2 * t2 - c.d3 * t3 - c.d4 * t4;
        tempe = tempe + c.bstar * c.cc5 * (std::sin(mm) - c.sinmao);
        templ = templ + c.t3cof * t3 + t4 * (c.t4cof + t * c.t5cof);
    }
    const double am = std::pow(xke() / c.no, 2.0 / 3.0) * tempa * tempa;
    if (!(am > 0.0)) return std::nullopt;
    double em = c.ecco - tempe;
    if (!(em < 1.0 && em >= -0.001)) return std::nullopt;
    // Drag can push a small eccentricity slightly below 0; down to -0.001 that is tolerated and
    // lifted to this floor.
    if (em < 1.0e-6) em = 1.0e-6;
    mm = mm + c.no * templ;
    double xlm = mm + argpm + nodem;
    nodem = std::fmod(nodem, two_pi);
    argpm = std::fmod(argpm, two_pi);
    xlm = std::fmod(xlm, two_pi);
    // Rebuilt from the reduced angles so that the four still agree. fmod keeps the sign, so they
    // may be negative.
    mm = std::fmod(xlm - argpm - nodem, two_pi);

    const double sinim = std::sin(c.inclo);
    const double cosim = std::cos(c.inclo);

    // Long-period terms of J3.
    const double axnl = em * std::cos(argpm);
    double temp = 1.0 / (am * (1.0 - em * em));
    const double aynl = em * std::sin(argpm) + temp * c.aycof;
    const double xl = mm + argpm + nodem + temp * c.xlcof * axnl;

    // Kepler's equation in the form of the model: at most ten Newton steps, each at most 0.95.
    const double u = std::fmod(xl - nodem, two_pi);
    double eo1 = u;
    double sineo1 = 0.0, coseo1 = 0.0;
    // Any value above the limit makes the first step run, which sets sineo1 and coseo1.
    double tem5 = 9999.9;
    for (int step = 1; std::fabs(tem5) >= 1.0e-12 && step <= 10; ++step) {
        sineo1 = std::sin(eo1);
        coseo1 = std::cos(eo1);
        // First the derivative, then, on the next line, the Newton step itself.
        tem5 = 1.0 - coseo1 * axnl - sineo1 * aynl;
        tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
        if (std::fabs(tem5) >= 0.95) tem5 = tem5 > 0.0 ? 0.95 : -0.95;
        eo1 += tem5;
    }

    // Short-period terms of J2.
    const double ecose = axnl * coseo1 + aynl * sineo1;
    const double esine = axnl * sineo1 - aynl * coseo1;
    const double el2 = axnl * axnl + aynl * aynl;
    const double pl = am * (1.0 - el2);
    // Since am is positive, this also keeps the square root of 1 - el2 real.
    if (!(pl >= 0.0)) return std::nullopt;
    const double rl = am * (1.0 - ecose);
    const double betal = std::sqrt(1.0 - el2);
    temp = esine / (1.0 + betal);
    const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    // Both sine and cosine are needed to place the angle in the right quadrant.
    double su = std::atan2(sinu, cosu);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * j2 * temp;
    const double temp2 = temp1 * temp;

    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * c.con41) + 0.5 * temp1 * c.x1mth2 * cos2u;
    su = su - 0.25 * temp2 * c.x7thm1 * sin2u;
    const double xnode = nodem + 1.5 * temp2 * cosim * sin2u;
    const double xinc = c.inclo + 1.5 * temp2 * cosim * sinim * cos2u;

    // Below the Earth's surface the orbit has decayed.
    if (!(mrt >= 1.0)) return std::nullopt;
    const double sinsu = std::sin(su), cossu = std::cos(su);
    const double snod = std::sin(xnode), cnod = std::cos(xnode);
    const double sini = std::sin(xinc), cosi = std::cos(xinc);
    const double xmx = -snod * cosi;
    const double xmy = cnod * cosi;
    // The unit vector towards the satellite, turned by inclination and node; at su = 0 it is
    // (cnod, snod, 0), the ascending node.
    const double ux = xmx * sinsu + cnod * cossu;
    const double uy = xmy * sinsu + snod * cossu;
    const double uz = sini * sinsu;
    const double r = mrt * earth_radius_km;
    return Position{r * ux, r * uy, r * uz};
}

}  // namespace bw::sgp4
