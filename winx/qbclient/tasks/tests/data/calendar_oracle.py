#!/usr/bin/env python3
"""Calendar facts from Python's calendar, datetime and zoneinfo, one per line,
for the task-time tests to compare with:

  M year month days_in_month iso_weekday_of_the_1st
  W year month day iso_weekday monday_year monday_month monday_day
  A year month day months mode year month day     (0 0 0: not set)
  L year month day last_day_of_month
  Z utc_seconds wall_seconds                      (America/New_York)
"""
import calendar
import datetime
import zoneinfo

EPOCH = datetime.datetime(1970, 1, 1)


def add_months(date, months, mode):
    index = date.year * 12 + date.month - 1 + months
    year, month = divmod(index, 12)
    month += 1
    length = calendar.monthrange(year, month)[1]
    if mode == 0:
        return (year, month, date.day) if date.day <= length else (0, 0, 0)
    if mode == 1:
        return (year, month, 1)
    return (year, month, length)


def main():
    for year in range(1970, 2101):
        for month in range(1, 13):
            length = calendar.monthrange(year, month)[1]
            first = datetime.date(year, month, 1).isoweekday()
            print(f"M {year} {month} {length} {first}")

    day = datetime.date(1970, 1, 1)
    last = datetime.date(2100, 12, 31)
    while day <= last:
        monday = day - datetime.timedelta(days=day.isoweekday() - 1)
        print(f"W {day.year} {day.month} {day.day} {day.isoweekday()} "
              f"{monday.year} {monday.month} {monday.day}")
        for months in (1, -1, 12, 13, 48):
            for mode in (0, 1, 2):
                y, m, d = add_months(day, months, mode)
                print(f"A {day.year} {day.month} {day.day} {months} {mode} {y} {m} {d}")
        print(f"L {day.year} {day.month} {day.day} {calendar.monthrange(day.year, day.month)[1]}")
        day += datetime.timedelta(days=29)
    # Ends of months, leap days and the last days the searches reach.
    for y, m, d in ((2024, 1, 31), (2024, 2, 29), (2096, 2, 29), (2100, 2, 28), (2023, 1, 31)):
        date = datetime.date(y, m, d)
        for months in (1, 12, 48):
            for mode in (0, 1, 2):
                ry, rm, rd = add_months(date, months, mode)
                print(f"A {y} {m} {d} {months} {mode} {ry} {rm} {rd}")

    zone = zoneinfo.ZoneInfo("America/New_York")
    instants = []
    start = int(datetime.datetime(1971, 1, 1, tzinfo=datetime.timezone.utc).timestamp())
    end = int(datetime.datetime(2099, 12, 31, tzinfo=datetime.timezone.utc).timestamp())
    instants.extend(range(start, end, 86400 * 11 + 3607))
    # Both sides of the daylight-saving changes of 2024.
    for moment in (datetime.datetime(2024, 3, 10, 7, 0), datetime.datetime(2024, 11, 3, 6, 0)):
        base = int(moment.replace(tzinfo=datetime.timezone.utc).timestamp())
        instants.extend(base + offset for offset in range(-7200, 7201, 900))
    for utc in instants:
        wall = datetime.datetime.fromtimestamp(utc, zone).replace(tzinfo=None)
        wall_seconds = int((wall - EPOCH).total_seconds())
        # A wall time that occurs twice names no single instant.
        other = wall.replace(fold=1 - wall.fold, tzinfo=zone)
        unique = other.utcoffset() == wall.replace(tzinfo=zone).utcoffset()
        print(f"Z {utc} {wall_seconds} {1 if unique else 0}")


if __name__ == "__main__":
    main()
