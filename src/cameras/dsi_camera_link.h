// The USB client of the DSI cameras (DSI, DSI Pro, DSI II and DSI III, colour
// and monochrome). It finds the device interfaces the camera's USB driver
// registers, opens one, and talks to the camera with small command packets
// whose replies come back on pipe 1; image data comes on pipe 2 as 16-bit
// big-endian samples, rows padded to whole USB packets, in two interlaced
// fields or one progressive field. It identifies the model from the
// camera's identity and the sensor name in its EEPROM, keeps the sensor
// geometry, sends the exposure settings and runs one exposure at a time,
// optionally on a read-out thread of its own, copying the active image into
// the caller's buffer. Failures set a sticky error flag and a last-error
// text; nothing is logged.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devio {
struct File;
}

// Where the active image lies in a raw read-out.
struct DsiFrameLayout {
    bool interlaced = true;
    int rowWidth = 0;     // samples per transferred row
    int firstRows = 0;    // rows of the first field
    int secondRows = 0;   // rows of the second field (all rows when not interlaced)
    int firstPixels = 0;  // where the second field starts in the raw samples
    int xOffset = 0;      // first active column
    int yOffset = 0;      // first active row
    int width = 0;        // active columns
    int height = 0;       // active rows
};

// Copies the active image (width x height) out of a raw read-out of
// rawSamples big-endian samples into out, byte-swapped. Interlaced frames are
// the interleave of the fields, first-field rows at even positions; yOffset -
// 4 interleaved rows are skipped. Rows that would lie outside the raw samples
// are left as they were.
void DsiDecodeFrame(const DsiFrameLayout& layout, const uint16_t* raw, size_t rawSamples, uint16_t* out);

// The present DSI device interfaces (0 when none).
int CountDsiDevices();

class DsiCameraLink {
public:
    DsiCameraLink();
    ~DsiCameraLink();
    DsiCameraLink(const DsiCameraLink&) = delete;
    DsiCameraLink& operator=(const DsiCameraLink&) = delete;

    // Opens device n (from 1), identifies it and sets the geometry; true on success.
    bool Open(int n);
    // Stores the exposure settings (the offset encoded), sends them and, for
    // a DSI III, forces read-out mode 1; true on success.
    bool Configure(unsigned exposureMs, unsigned gain, int offset, uint8_t readoutFlag, unsigned longExposureMs);

    // Values for the next exposure.
    void SetExposureMs(unsigned ms) { m_exposure = ms; }
    void SetGainLevel(unsigned gain) { m_gain = gain; }
    void SetOffsetLevel(int offset) { m_offsetCode = EncodeOffset(offset); }
    void SetReadoutFlag(uint8_t flag) { m_readoutFlag = flag; }
    void SetAuxFlag(uint8_t flag) { m_auxFlag = flag; }
    void SetLongExposureThreshold(unsigned ms) { m_longExposureMs = ms; }
    // Selects read-out mode 1 (full resolution) or 2 (the DSI III's half
    // resolution) at once; 0 always sends mode 1.
    void SetReadoutMode(int mode);

    // One exposure, its active image copied into buffer (image width x
    // height samples). Asynchronous: a read-out thread does it and the call
    // returns at once; the caller waits for ImageReady.
    bool ReadImage(uint16_t* buffer, bool asynchronous);
    bool ImageReady() const { return m_imageReady.load(); }
    bool IsBusy() const { return m_busy.load(); }
    // Asks an exposure being timed to end without data.
    void AbortExposure();

    double GetTemperature();
    uint8_t ReadStatusByte();
    // One command of the camera's table with its argument; its result (0 for
    // a command without one, or on failure).
    unsigned Command(int code, unsigned argument);
    // Stops and waits for a read-out, frees the buffers, closes the device.
    void Close();

    int GetImageWidth() const { return m_imageWidth; }
    int GetImageHeight() const { return m_imageHeight; }
    int RowWidth() const { return m_rowWidth; }
    int FirstFieldRows() const { return m_firstRows; }
    int SecondFieldRows() const { return m_secondRows; }
    int TotalRows() const { return m_totalRows; }
    int FirstFieldPixels() const { return m_firstPixels; }
    int SecondFieldPixels() const { return m_secondPixels; }
    int XOffset() const { return m_xOffset; }
    int YOffset() const { return m_yOffset; }
    int Model() const { return m_model; }
    bool IsColor() const { return m_color; }
    bool IsDsiII() const { return m_dsiII; }
    bool IsDsiIII() const { return m_dsiIII; }
    bool IsInterlaced() const { return m_interlaced; }
    bool IsConnected() const { return m_connected; }
    bool HighSpeedBus() const { return m_highSpeed; }
    const char* ModelName() const { return m_modelName; }
    const std::string& SensorName() const { return m_sensorName; }
    const char* LastError() const { return m_lastError; }
    bool HasError() const { return m_error.load(); }
    unsigned Gain() const { return m_gain; }
    int OffsetCode() const { return m_offsetCode; }
    unsigned ExposureMs() const { return m_exposure; }
    uint8_t AuxFlag() const { return m_auxFlag; }
    unsigned LongExposureThreshold() const { return m_longExposureMs; }
    int ReadoutMode() const { return m_readoutMode; }

    // 255 and above give v - 255, below 255 give 511 - v.
    static int EncodeOffset(int offset) { return offset >= 255 ? offset - 255 : 511 - offset; }

private:
    // One command exchange: the packet out, the reply in and checked; the
    // result, or 0 with the error set (*ok false).
    unsigned Exchange(int code, unsigned argument, int argumentBytes, int resultBytes, bool* ok = nullptr);
    void Fail(const char* text);
    bool Widen();
    void FillGeometry();
    void SendReadoutSpeed();
    void SendExposureFlags();
    void PerExposureUpdate();
    bool Expose(uint16_t* buffer);
    bool ReadPipe(uint32_t pipe, void* data, size_t bytes, int timeoutMs, size_t* got);

    std::atomic<bool> m_imageReady{false};
    bool m_color = false;
    bool m_dsiII = false;
    bool m_dsiIII = false;
    bool m_highSpeed = false;
    int m_model = 0;
    const char* m_lastError = nullptr;
    const char* m_modelName = "Unknown";
    std::string m_sensorName = "ICX404AK";
    uint16_t* m_asyncTarget = nullptr;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_error{false};
    bool m_connected = false;
    bool m_interlaced = true;
    int m_totalRows = 0;
    int m_firstRows = 0;
    int m_secondRows = 0;
    int m_rowWidth = 0;
    int m_imageHeight = 0;
    int m_xOffset = 0;
    int m_yOffset = 0;
    int m_imageWidth = 0;
    unsigned m_gain = 63;
    unsigned m_gainSent = 0;
    int m_offsetCode = 0;
    unsigned m_offsetCodeSent = 50;
    unsigned m_exposure = 1000;
    unsigned m_exposureSent = 0;
    uint8_t m_readoutFlag = 0;
    uint8_t m_readoutFlagSent = 1;
    uint8_t m_auxFlag = 0;
    unsigned m_longExposureMs = 0;
    int m_readoutMode = 1;
    std::vector<uint16_t> m_raw;
    int m_firstPixels = 0;
    int m_secondPixels = 0;
    std::atomic<bool> m_exposing{false};
    std::atomic<bool> m_abortRequested{false};
    unsigned m_busSpeed = 0;
    uint8_t m_sequence = 0;
    unsigned m_eepromSize = 0;
    devio::File* m_device = nullptr;

    std::mutex m_exchangeLock;
    std::thread m_readout;
};
