#include "link/serial_dcb_win.h"

bool ApplyLineSettingsToDcb(const SerialLineSettings& s, DCB* dcb)
{
    if (dcb == nullptr || s.baud < 1 || s.dataBits < 5 || s.dataBits > 8 ||
        (s.stopBits != 1 && s.stopBits != 2))
        return false;
    DCB d = *dcb;
    d.DCBlength = sizeof(DCB);
    d.BaudRate = static_cast<DWORD>(s.baud);
    d.fBinary = TRUE;
    switch (s.parity)
    {
    case SerialParity::Odd:
        d.Parity = ODDPARITY;
        break;
    case SerialParity::Even:
        d.Parity = EVENPARITY;
        break;
    default:
        d.Parity = NOPARITY;
        break;
    }
    d.fParity = s.parity != SerialParity::None ? TRUE : FALSE;
    d.ByteSize = static_cast<BYTE>(s.dataBits);
    d.StopBits = s.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    // Hardware handshake: the driver drives RTS and waits for CTS; otherwise both lines are
    // simply raised (the interface box draws its supply from them on some adapters).
    d.fOutxCtsFlow = s.rtsCts ? TRUE : FALSE;
    d.fRtsControl = s.rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    d.fOutxDsrFlow = FALSE;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fDsrSensitivity = FALSE;
    d.fTXContinueOnXoff = TRUE;
    d.fOutX = s.xonXoff ? TRUE : FALSE;
    d.fInX = s.xonXoff ? TRUE : FALSE;
    d.XonChar = 0x11;
    d.XoffChar = 0x13;
    // Flow control thresholds in bytes of the driver's input queue (4096 bytes, SetupComm).
    d.XonLim = 1024;
    d.XoffLim = 1024;
    // Every byte passes unchanged: no replacement of bad bytes, no dropping of NULs, and a
    // line error does not stop reading and writing until cleared.
    d.fErrorChar = FALSE;
    d.fNull = FALSE;
    d.fAbortOnError = FALSE;
    *dcb = d;
    return true;
}
