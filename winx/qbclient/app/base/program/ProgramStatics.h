#pragma once
// The program-wide objects, built by one explicit call at the start of every
// program (and of every test program, after it has chosen its home folder)
// instead of by static initialisers: nothing opens a file or reads the
// registry before the program says where its home is.
//
// InitProgramStatics builds, in this order:
//   1. the main registry store;
//   2. the options and the application object (Global), which opens the log,
//      and the application helper (CAppHelper), installed as the observer
//      of byte buffers and worker threads;
//   3. the inter-process vocabulary (registered messages, copy-data
//      identifiers, clipboard formats);
//   4. the program's texts;
//   5. the display scale (DisplayScalePercent), then the display defaults
//      that depend on it;
//   6. the small random generators;
//   7. the text services (Unicode normaliser, search stop words).
// TermProgramStatics tears them down in the reverse order (the registered
// numbers stay: they belong to the user's session). Calling either twice
// does nothing the second time.

class CRegistryStore;

void InitProgramStatics();
void TermProgramStatics();

// The main registry store: HKEY_CURRENT_USER "Software\Halvora
// Tamsu\Coralink", where the options and most settings of the program live.
// Valid between InitProgramStatics and TermProgramStatics.
CRegistryStore& OptionsRegistryStore();
