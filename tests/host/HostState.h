/*
 * Test helpers that unpack and rebuild a host's saved plug-in state and write a test input file.
 * ComponentState parses the host XML, base64-decodes its IComponent text into raw bytes and reads
 * the plug-in XML from them. withXml reverses that path with new XML and keeps the trailing bytes.
 * paramElement finds a PARAM child by id, and writeImpulse writes a short stereo impulse WAV.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::test
{
// The plug-in's own state inside a JUCE host's VST3 state: the component's
// data holds the plug-in's XML container, followed by the wrapper's private data.
struct ComponentState
{
    explicit ComponentState (const juce::MemoryBlock& hostState)
    {
        host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (host == nullptr)
            return;
        if (auto* component = host->getChildByName ("IComponent"))
            data.fromBase64Encoding (component->getAllSubText());
        // Data of 8 bytes or fewer cannot hold the binary XML header, so xml stays null.
        if (data.getSize() > 8)
            xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    }

    // The host state again, with the plug-in's XML replaced.
    juce::MemoryBlock withXml (const juce::XmlElement& newXml) const
    {
        // Bytes 4 to 7 hold the XML text length, and the text starts at byte 8 and ends in a null
        // byte, hence 8 + length + 1; a length of 100 puts the tail at byte 109, and jmin keeps it
        // inside data.
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data.getData()) + 4);
        const auto tailStart = juce::jmin (data.getSize(), 8 + length + 1);

        juce::MemoryBlock component;
        juce::AudioProcessor::copyXmlToBinary (newXml, component);
        component.append (static_cast<const char*> (data.getData()) + tailStart, data.getSize() - tailStart);

        // Needs a non-null host with an IComponent child; host itself stays unchanged.
        auto newHost = *host;
        newHost.getChildByName ("IComponent")->deleteAllTextElements();
        newHost.getChildByName ("IComponent")->addTextElement (component.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (newHost, result);
        return result;
    }

    std::unique_ptr<juce::XmlElement> host, xml;
    juce::MemoryBlock data;
};

inline juce::XmlElement* paramElement (juce::XmlElement& state, const char* id)
{
    for (auto* child : state.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

inline juce::File writeImpulse (const juce::File& file)
{
    juce::WavAudioFormat wav;
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
    if (writer != nullptr)
    {
        // Once the writer is created, it owns the stream, so the unique_ptr must give it up.
        stream.release();
        // 4800 samples is 0.1 s at 48 kHz: left gets 1.0 at sample 0, right gets 0.5 at sample 10.
        juce::AudioBuffer<float> impulse (2, 4800);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 10, 0.5f);
        writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
    }
    return file;
}
} // namespace velmora::test
