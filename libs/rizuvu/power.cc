// Power unit conversion.
#include <climits>

#include "rizuvu.h"

int rizuvu_dbm2mw(int dbm) {
  if (dbm < 0) return 0;
  // 10^(dbm/10), built from whole decades and tenth-decade steps; past
  // INT_MAX the steps stop, so a huge dbm costs no more than a small one.
  const double tenth_decade = 1.2589254117941673;  // 10^0.1
  double mw = 1.0;
  for (int i = 0; i < dbm / 10 && mw < INT_MAX; i++) mw *= 10.0;
  for (int i = 0; i < dbm % 10 && mw < INT_MAX; i++) mw *= tenth_decade;
  if (mw >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(mw + 1e-9);
}
