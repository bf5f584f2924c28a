/*
 * Chooses the word by the last two digits: 1 and 21 take one form, 2-4 and 22 another, 0 and 5-20
 * the third.
 */
#include "transport/TransportTexts.h"

#include <cstring>

#include "platform/FormatText.h"

const char* AttemptsWord(int nCount)
{
    const int nLast2 = nCount % 100;
    const int nLast = nCount % 10;
    if (nLast2 >= 11 && nLast2 <= 14)
        return "попыток";
    if (nLast == 1)
        return "попытка";
    if (nLast >= 2 && nLast <= 4)
        return "попытки";
    return "попыток";
}
