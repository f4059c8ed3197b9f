// The X session manager (XSMP over ICE, named by SESSION_MANAGER), which
// Qt's X11 platform joins while it creates the application object. libSM
// waits without end for a manager that accepted the connection and does
// not answer (a stopped one, or any socket the variable names), so it is
// tried here first, a few seconds at most, and one that does not answer is
// not used: the program runs without it and says so in one line. The
// program keeps nothing between runs: it asks never to be restarted (and
// joins no saved session: the command line's -session is dropped).
#pragma once

// Before the application object exists, where Qt may open X11: tries the
// session manager SESSION_MANAGER names and takes the variable away where
// it does not answer.
void CheckSessionManager(int argc, char* argv[]);

// Right after the application object exists: whenever the session manager
// asks the program to save itself, the program answers that it is never to
// be restarted.
void AskNeverToBeRestarted();
