#pragma once
// The program-wide objects, built by one explicit call at the start of every
// program (and of every test program, after it has chosen its home folder)
// instead of by static initialisers: nothing opens a file or reads the
// registry before the program says where its home is.
//
// InitProgramStatics builds, in this order, the main registry store, the
// options and the application object (Global), which opens the log.
// TermProgramStatics tears them down in the reverse order. Calling either
// twice does nothing the second time.

class CRegistryStore;

void InitProgramStatics();
void TermProgramStatics();

// The main registry store: HKEY_CURRENT_USER "Software\Halvora
// Tamsu\Coralink", where the options and most settings of the program live.
// Valid between InitProgramStatics and TermProgramStatics.
CRegistryStore& OptionsRegistryStore();
