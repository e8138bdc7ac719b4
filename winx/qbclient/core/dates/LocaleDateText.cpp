#include "qbclient/core/dates/LocaleDateText.h"

#include "platform/Error.h"
#include "qbclient/core/dates/DateTime.h"

#include <atomic>
#include <limits>

namespace {

using PictureFormatter = int (*)(const SYSTEMTIME&, DWORD, const char16_t*, char16_t*, int);

// Room guesses shared by all calls: one text needs rarely more than the last.
// Plain integers; a concurrent doubling only makes the next guess larger.
std::atomic<int> g_dateTextGuess{16};
std::atomic<int> g_timeTextGuess{16};

bool FormatWithGuess(PictureFormatter format, std::atomic<int>& guess, const SYSTEMTIME& time, CString& out,
                     DWORD flags, const char16_t* picture)
{
    for (;;) {
        const int room = guess.load(std::memory_order_relaxed);
        if (room <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        char16_t* buffer = out.GetBufferSetLength(room);
        const int written = format(time, flags, picture, buffer, room);
        if (written > 0) {
            out.ReleaseBuffer(-1);
            return true;
        }
        out.ReleaseBuffer(0);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return false;
        // Doubling past the int range gives a negative guess, refused above.
        const int doubled = room > std::numeric_limits<int>::max() / 2 ? -1 : room * 2;
        guess.store(doubled, std::memory_order_relaxed);
    }
}

bool FormatDayNumber(PictureFormatter format, std::atomic<int>& guess, double date, CString& out, DWORD flags,
                     const char16_t* picture)
{
    if (date == 0)
        return false;
    CDateTime fields;
    fields.FromDate(date);
    SYSTEMTIME time{};
    fields.ToSystemTime(time);
    return FormatWithGuess(format, guess, time, out, flags, picture);
}

}  // namespace

bool GetDateFormatText(const SYSTEMTIME& time, CString& out, DWORD flags, const char16_t* picture)
{
    return FormatWithGuess(FormatDateByPicture, g_dateTextGuess, time, out, flags, picture);
}

bool GetTimeFormatText(const SYSTEMTIME& time, CString& out, DWORD flags, const char16_t* picture)
{
    return FormatWithGuess(FormatTimeByPicture, g_timeTextGuess, time, out, flags, picture);
}

bool FormatLocaleDate(double date, CString& out, DWORD flags, const char16_t* picture)
{
    return FormatDayNumber(FormatDateByPicture, g_dateTextGuess, date, out, flags, picture);
}

bool FormatLocaleTime(double date, CString& out, DWORD flags, const char16_t* picture)
{
    return FormatDayNumber(FormatTimeByPicture, g_timeTextGuess, date, out, flags, picture);
}

bool FormatDateTime(double date, CString& out, DWORD dateFlags, DWORD timeFlags)
{
    CString dateText, timeText;
    if (!FormatLocaleDate(date, dateText, dateFlags, nullptr) || !FormatLocaleTime(date, timeText, timeFlags, nullptr))
        return false;
    out += dateText;
    out.AppendChar(u' ');
    out += timeText;
    return true;
}

bool FormatShortDateWithoutYear(double date, CString& out)
{
    CString picture(UserDateLocale().shortDatePicture);
    if (picture.IsEmpty())
        return false;
    const int firstYear = picture.Find(u'y');
    if (firstYear < 0)
        return false;
    picture.Remove(u'y');
    // Drop the separator that joined the year to the rest.
    if (!picture.IsEmpty())
        picture.Delete(firstYear == 0 ? 0 : picture.GetLength() - 1);
    if (date == 0)
        return false;
    CDateTime fields;
    fields.FromDate(date);
    SYSTEMTIME time{};
    fields.ToSystemTime(time);
    return GetDateFormatText(time, out, 0, picture);
}
