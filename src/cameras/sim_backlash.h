// The play in the simulated declination gear. Guide pulses drive the motor
// (position); the axis (output) follows only once the play (width) is taken
// up in the direction of motion.
#pragma once

class SimBacklash {
public:
    // Motor at 0, axis at the high end of the play: as after a southward move,
    // so the first north pulses are absorbed and the first south ones act.
    void Reset(double width) {
        m_position = 0.0;
        m_output = width;
        m_width = width;
    }

    // Moves the motor by a signed amount in pixels.
    void Move(double amount) {
        m_position += amount;
        if (amount > 0.0) {
            if (m_position > m_output) m_output = m_position;
        } else if (amount < 0.0) {
            if (m_position < m_output - m_width) m_output = m_position + m_width;
        }
    }

    double Output() const { return m_output; }
    double Position() const { return m_position; }
    double Width() const { return m_width; }

private:
    double m_position = 0.0;
    double m_output = 0.0;
    double m_width = 0.0;
};
