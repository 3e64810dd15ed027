#ifndef KARVELO_FRONT_KARVELO_H
#define KARVELO_FRONT_KARVELO_H

// The program, called by the platform's start-up with the argument count and vector
// (the program's own path first). Returns 0 after the banner or a stop by key, 1 after a
// failure message.
int karvelo_main(int argc, char** argv);

#endif
