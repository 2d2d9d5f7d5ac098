#pragma once
// Waits on the UI thread for `ms` milliseconds while windows keep painting and
// queued work (message boxes from other threads) keeps being served, but no
// mouse or keyboard input is taken: the window is busy, as during its start-up.
void BlockingWait(int ms);
