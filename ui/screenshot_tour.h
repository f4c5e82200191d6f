#pragma once
// A documentation aid, off unless the environment variable BRENTA_SCREENSHOT_DIR names a
// folder: after the idle-time connection the program reads the transmitter, switches live
// polling on, shows each notebook page in turn and the COM port dialog, saves each as a PNG
// (page1-start.png ... page5-information.png, com-port-dialog.png, ..., batch-window.png: the
// window for several transmitters with the [Batch] Ports of the settings) in that folder, and
// then closes its main window. scripts/screenshots.sh runs it under xvfb-run. GUI thread only.

class MyFrame;

// Does nothing when BRENTA_SCREENSHOT_DIR is not set.
void StartScreenshotTourIfAsked(MyFrame* frame);
