#include "platform/console.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

namespace {

// Reads through to standard input's own buffer one character at a time, so
// that it never waits for more input than the reader asked for.
class CrLfInput : public std::streambuf {
public:
    explicit CrLfInput(std::streambuf* source) : source(source) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        int_type c = source->sbumpc();
        // A CR waits for the next byte, which the line's reader needs anyway.
        if (traits_type::eq_int_type(c, '\r') && traits_type::eq_int_type(source->sgetc(), '\n'))
            c = source->sbumpc();
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return c;
        current = traits_type::to_char_type(c);
        setg(&current, &current, &current + 1);
        return c;
    }

private:
    std::streambuf* source;
    char current = 0;
};

} // namespace

void Platform::set_up_console() {
    _setmode(_fileno(stdin), _O_BINARY);
    static CrLfInput input(std::cin.rdbuf());
    std::cin.rdbuf(&input);

    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
}
