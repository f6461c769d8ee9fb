// Outside text with its control bytes made visible as '?'.
#include "text/plain_text.h"

std::string plain_text(const char* text) {
    if (!text) return "(null)";
    std::string out = text;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return out;
}
